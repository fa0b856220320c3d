// Runs made up after the computer was off, asleep or the program not running: the real scheduler with
// one-second ticks on a clock the test moves, real programs, and logind's signals on a bus of the test's
// own.
#include "shell_job.h"
#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_jobthread.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using namespace vmc;

namespace {

// 5 March 2007 is a Monday.
TDateTime Mar(int day, int hour, int minute = 0, int second = 0) {
    return EncodeDateTime(2007, 3, day, hour, minute, second);
}

class SchedulerCatchUp : public ::testing::Test {
protected:
    SchedulerCatchUp() {
        SetProgramFileForTests(FDir.filePath("velmorCron").toStdString());
        FStorage.SetFileName(JobFilePath());
        QObject::connect(&FScheduler, &TScheduler::RunEnded, [this](const TRunRecord& run) {
            FTriggers.push_back(run.FTitle.toStdString() + (run.FTrigger == rtCatchUp ? " nachgeholt" : ""));
        });
    }
    ~SchedulerCatchUp() override { SetProgramFileForTests(""); }

    // A job whose run ends at once; its completion follows through the event loop.
    TScheduledJob& NewJob(const std::string& title, TScheduleFrequency frequency, TDateTime lastRun) {
        TScheduledJob& job = test::AddScriptJob(FStorage, title, "exit 0");
        job.FireAndForget = true;
        job.Frequency = frequency;
        job.SetLastRun(lastRun);
        return job;
    }
    TScheduledJob& Daily(const std::string& title, TWeekDays days, int from, int to, uint16_t minutes,
                         bool retrieve, TDateTime lastRun) {
        TScheduledJob& job = NewJob(title, frDaily, lastRun);
        job.WeekDays = days;
        job.StartTime = EncodeTime(from, 0, 0);
        job.EndTime = EncodeTime(to, 0, 0);
        job.Interval = minutes;
        job.RetrieveMissedRun = retrieve;
        return job;
    }
    TScheduledJob& Weekly(const std::string& title, TWeekDay day, TDateTime time, uint16_t weeks,
                          bool retrieve, TDateTime lastRun) {
        TScheduledJob& job = NewJob(title, frWeekly, lastRun);
        job.WeekDays = {day};
        job.DateTime = time;
        job.Interval = weeks;
        job.RetrieveMissedRun = retrieve;
        return job;
    }

    // One tick a second from the moment on, for the seconds given; each start is noted with its time.
    void TickFrom(TDateTime from, int seconds) {
        FClock.Set(from);
        for (int i = 0; i < seconds; ++i, FClock.AdvanceMSecs(1000)) {
            FScheduler.tiWatchdogTimer();
            NoteStarts();
            QCoreApplication::processEvents();
        }
    }
    void NoteStarts() {
        for (int i = 0; i < FStorage.JobList().Count(); ++i) {
            const TScheduledJob& job = *FStorage.JobList().Items(i);
            if (ToMSecs(job.LastRun()) == ToMSecs(FClock.Now()))
                FStarts.push_back(FormatDateTime("ddd hh:nn:ss ", FClock.Now()) + job.Title);
        }
    }
    int CountLogged(const QString& text) const {
        int n = 0;
        for (int i = 0; i < FScheduler.EventLog().Count(); ++i)
            n += FScheduler.EventLog().Entry(i).Text == text;
        return n;
    }

    QTemporaryDir FDir;
    TManualClock FClock;
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    TScheduler FScheduler{FStorage};
    std::vector<std::string> FStarts;
    std::vector<std::string> FTriggers;
};

// The program runs late on Sunday, is off until Tuesday morning, and the computer sleeps from Tuesday
// morning to Wednesday noon. Each job that missed a run makes it up once, right after, the runs made up
// five seconds apart in list order; regular runs due meanwhile start on time; jobs that missed nothing,
// that do not make runs up or that never ran do not run.
TEST_F(SchedulerCatchUp, DowntimeAcrossTwoDaysAndASleep) {
    const TWeekDays everyDay(127), workDays(31);
    Daily("Sicherung", everyDay, 2, 4, 1440, true, Mar(4, 2));
    Daily("Sicherung ohne Nachholen", everyDay, 2, 4, 1440, false, Mar(4, 2));
    Daily("Neue Sicherung", everyDay, 2, 4, 1440, true, 0);
    Weekly("Wochenbericht", wdMonday, EncodeTime(8, 0, 0), 1, true, EncodeDateTime(2007, 2, 26, 8, 0));
    Weekly("Alle zwei Wochen", wdMonday, EncodeTime(8, 0, 0), 2, true, EncodeDateTime(2007, 2, 26, 8, 0));
    TScheduledJob& monthly = NewJob("Monatsabschluss", frMonthly, EncodeDateTime(2007, 2, 5, 10, 0));
    monthly.Day = 5;
    monthly.DateTime = EncodeTime(10, 0, 0);
    monthly.Interval = 1;
    Daily("Bürozeit", workDays, 8, 18, 60, true, Mar(2, 18));
    Daily("Punkt neun", everyDay, 9, 9, 1440, false, Mar(4, 9));
    Weekly("Dienstags", wdTuesday, EncodeTime(9, 0, 2), 1, false, EncodeDateTime(2007, 2, 27, 9, 0, 2));
    Weekly("Mittwochmittag", wdWednesday, EncodeTime(12, 0, 3), 1, false,
           EncodeDateTime(2007, 2, 28, 12, 0, 3));
    FScheduler.SetSchedulerActive(true);

    TickFrom(Mar(4, 23, 50), 600);
    FStarts.push_back("-- aus --");
    TickFrom(Mar(6, 9), 600);
    FStarts.push_back("-- Ruhezustand --");
    FClock.Sleep(ToMSecs(Mar(7, 12)) - ToMSecs(FClock.Now()));
    TickFrom(Mar(7, 12), 600);
    QCoreApplication::processEvents();

    EXPECT_EQ(FStarts, (std::vector<std::string>{
                           "-- aus --",
                           "Di 09:00:00 Sicherung",
                           "Di 09:00:00 Punkt neun",
                           "Di 09:00:02 Dienstags",
                           "Di 09:00:05 Wochenbericht",
                           "Di 09:00:10 Monatsabschluss",
                           "Di 09:00:15 Bürozeit",
                           "-- Ruhezustand --",
                           "Mi 12:00:00 Sicherung",
                           "Mi 12:00:03 Mittwochmittag",
                           "Mi 12:00:05 Bürozeit",
                       }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FTriggers.size() == 9; }, 10000));
    EXPECT_EQ(FTriggers, (std::vector<std::string>{"Sicherung nachgeholt", "Punkt neun", "Dienstags",
                                                   "Wochenbericht nachgeholt", "Monatsabschluss nachgeholt",
                                                   "Bürozeit nachgeholt", "Sicherung nachgeholt",
                                                   "Mittwochmittag", "Bürozeit nachgeholt"}));
    for (const char* line : {"Aufgabe \"Sicherung\" wird nachgeholt (fällig war 06.03.2007 02:00:00).",
                             "Aufgabe \"Wochenbericht\" wird nachgeholt (fällig war 05.03.2007 08:00:00).",
                             "Aufgabe \"Monatsabschluss\" wird nachgeholt (fällig war 05.03.2007 10:00:00).",
                             "Aufgabe \"Bürozeit\" wird nachgeholt (fällig war 06.03.2007 08:00:00).",
                             "Aufgabe \"Sicherung\" wird nachgeholt (fällig war 07.03.2007 02:00:00).",
                             "Aufgabe \"Bürozeit\" wird nachgeholt (fällig war 07.03.2007 08:00:00)."})
        EXPECT_EQ(CountLogged(QString::fromUtf8(line)), 1) << line;
}

// With a spacing of 0 everything made up starts together; the line that says what was missed comes
// right before the run's start line.
TEST_F(SchedulerCatchUp, SpacingZeroStartsAllAtOnce) {
    FStorage.CatchUpSpacing = 0;
    for (const char* title : {"eins", "zwei", "drei"})
        Daily(title, TWeekDays(127), 2, 4, 1440, true, Mar(4, 2));
    FScheduler.SetSchedulerActive(true);
    TickFrom(Mar(5, 8), 1);
    EXPECT_EQ(FStarts,
              (std::vector<std::string>{"Mo 08:00:00 eins", "Mo 08:00:00 zwei", "Mo 08:00:00 drei"}));
    std::vector<QString> texts;
    for (int i = 0; i < FScheduler.EventLog().Count(); ++i)
        texts.push_back(FScheduler.EventLog().Entry(i).Text);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[1],
              QString::fromUtf8("Aufgabe \"eins\" wird nachgeholt (fällig war 05.03.2007 02:00:00)."));
    EXPECT_EQ(texts[2], "Aufgabe \"eins\" gestartet.");
}

// A weekly moment just before midnight that the computer slept through by less than a minute is due at
// once on waking, as a tick that comes late, not a minute later as a run made up.
TEST_F(SchedulerCatchUp, WeeklyMomentBeforeMidnightIsDueOnWaking) {
    for (bool retrieve : {true, false})
        Weekly(retrieve ? "Wochenabschluss" : "Wochenabschluss ohne Nachholen", wdMonday,
               EncodeTime(23, 59, 30), 1, retrieve, EncodeDateTime(2007, 2, 26, 23, 59, 30));
    FScheduler.SetSchedulerActive(true);
    TickFrom(Mar(5, 23, 59), 10);
    FStarts.push_back("-- Ruhezustand --");
    FClock.Sleep(ToMSecs(Mar(6, 0, 0, 10)) - ToMSecs(FClock.Now()));
    TickFrom(Mar(6, 0, 0, 10), 30);
    EXPECT_EQ(FStarts, (std::vector<std::string>{"-- Ruhezustand --", "Di 00:00:10 Wochenabschluss",
                                                 "Di 00:00:10 Wochenabschluss ohne Nachholen"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FTriggers.size() == 2; }, 10000));
    EXPECT_EQ(FTriggers, (std::vector<std::string>{"Wochenabschluss", "Wochenabschluss ohne Nachholen"}));
}

// A run that is under way while the computer sleeps counts only the time the computer was awake against
// its maximum run time.
TEST_F(SchedulerCatchUp, RunAcrossASleepTimesOutByItsRunningTime) {
    TScheduledJob& job = test::AddScriptJob(FStorage, "lang", "exec sleep 30");
    job.MaxTimeOut = 1;
    job.KillProcess = true;
    FClock.Set(Mar(6, 9));
    FScheduler.Engine().Run(job);
    FClock.AdvanceMSecs(30'000);
    FClock.Sleep(3 * 3600'000);
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(job.IsRunning()) << "the time asleep does not count";
    EXPECT_EQ(FormatDateTime("hh:nn:ss", TimeOutMoment(job)), "12:01:00");
    FClock.AdvanceMSecs(30'001);
    FScheduler.tiWatchdogTimer();
    EXPECT_FALSE(job.IsRunning());
    EXPECT_EQ(job.FExitCode, ecTimedOutEnded);
}

// A message bus of the test's own in place of the system bus, and logind's side of it.
class TLogindBus {
public:
    explicit TLogindBus(const QTemporaryDir& dir) {
        const QString config = dir.filePath("bus.conf");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write("<busconfig><type>system</type><listen>unix:path=" + dir.filePath("bus").toUtf8() +
                       "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow own=\"*\"/>"
                       "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>");
        file.close();
        FDaemon.start("dbus-daemon", {"--nofork", "--print-address", "--config-file=" + config});
        if (FDaemon.waitForReadyRead(10000))
            FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
        Logind().registerService("org.freedesktop.login1");
    }
    ~TLogindBus() {
        QDBusConnection::disconnectFromBus("vmc-logind");
        QDBusConnection::disconnectFromBus("vmc-program");
        FDaemon.terminate();
        FDaemon.waitForFinished();
    }

    QDBusConnection Logind() const { return QDBusConnection::connectToBus(FAddress, "vmc-logind"); }
    QDBusConnection Program() const { return QDBusConnection::connectToBus(FAddress, "vmc-program"); }

    void PrepareForSleep(bool start) const {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                         "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << start;
        Logind().send(signal);
    }

private:
    QProcess FDaemon;
    QString FAddress;
};

// logind announces a sleep: nothing starts. It says the computer woke up: what is due starts at once,
// without waiting for the next tick (no tick is coming here at all).
TEST_F(SchedulerCatchUp, NothingStartsBeforeASleepAndWhatIsDueStartsOnWaking) {
    const TLogindBus bus(FDir);
    ASSERT_TRUE(bus.Program().isConnected()) << "dbus-daemon missing";
    FScheduler.WakeWatcher().Listen(bus.Program());
    TScheduledJob& job = Daily("Sicherung", TWeekDays(127), 2, 4, 1440, true, Mar(4, 2));
    FScheduler.SetSchedulerActive(true);
    FClock.Set(Mar(5, 1));
    bus.PrepareForSleep(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FScheduler.WakeWatcher().Sleeping(); }, 5000));
    FClock.AdvanceMSecs(3600'000); // the window has begun: due, but the computer is going to sleep
    FScheduler.tiWatchdogTimer();
    EXPECT_EQ(ToMSecs(job.LastRun()), ToMSecs(Mar(4, 2)));

    FClock.Sleep(5 * 3600'000);
    bus.PrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ToMSecs(job.LastRun()) == ToMSecs(FClock.Now()); }, 5000));
    EXPECT_EQ(CountLogged(QString::fromUtf8("Aufgabe \"Sicherung\" wird nachgeholt (fällig war "
                                            "05.03.2007 02:00:00).")),
              1);
}

// Without logind's word on the wake-up, the first tick after it sees the wall clock far ahead of the
// time that passed, and a sleep announced before is over.
TEST_F(SchedulerCatchUp, AClockJumpEndsAnAnnouncedSleep) {
    const TLogindBus bus(FDir);
    ASSERT_TRUE(bus.Program().isConnected()) << "dbus-daemon missing";
    FScheduler.WakeWatcher().Listen(bus.Program());
    TScheduledJob& job = Daily("Bericht", TWeekDays(127), 9, 18, 60, false, 0);
    FScheduler.SetSchedulerActive(true);
    bus.PrepareForSleep(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FScheduler.WakeWatcher().Sleeping(); }, 5000));
    TickFrom(Mar(5, 10), 2);
    EXPECT_EQ(job.LastRun(), 0) << "due, but a sleep is announced";
    FClock.Sleep(3600'000);
    FScheduler.tiWatchdogTimer();
    EXPECT_EQ(ToMSecs(job.LastRun()), ToMSecs(FClock.Now()));
}

} // namespace
