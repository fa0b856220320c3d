// A due run that waits for its conditions: the real scheduler on a clock the test moves, real programs,
// and UPower played by python3-dbusmock on a system bus of the test's own.
#include "private_systembus.h"
#include "shell_job.h"
#include "vmc_clock.h"
#include "vmc_nextrunplan.h"
#include "vmc_paths.h"
#include "vmc_runentry.h"
#include "vmc_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include <signal.h>

using namespace vmc;
using vmc::test::TPrivateSystemBus;

namespace {

constexpr int WaitMSecs = 5000;

// 5 March 2007 is a Monday.
TDateTime Mar(int day, int hour, int minute = 0) {
    return EncodeDateTime(2007, 3, day, hour, minute, 0);
}

class SchedulerConditions : public ::testing::Test {
protected:
    SchedulerConditions() {
        SetProgramFileForTests(FDir.filePath("velmorCron").toStdString());
        FStorage.SetFileName(JobFilePath());
        QObject::connect(&FScheduler, &TScheduler::RunEnded,
                         [this](const TRunRecord& run) { FRuns.push_back(run); });
        QObject::connect(&FScheduler, &TScheduler::FailureReported, [this] { ++FFailures; });
        FScheduler.SetSchedulerActive(true);
    }
    ~SchedulerConditions() override { SetProgramFileForTests(""); }

    // Hourly from 09:00, last run at 09:00: due at 10:00.
    TScheduledJob& HourlyOnMains() {
        TScheduledJob& job = test::AddShellJob(FStorage, "Sicherung", "exit 0");
        job.FireAndForget = true;
        job.SetLastRun(Mar(5, 9));
        job.OnlyOnMains = true;
        job.FailureMail.Enabled = true;
        return job;
    }
    void Listen() {
        FScheduler.Conditions().Listen(FBus.Program());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !FScheduler.Conditions().Pending(); }, WaitMSecs));
    }
    void TickAt(TDateTime moment) {
        FClock.Set(moment);
        FScheduler.tiWatchdogTimer();
        QCoreApplication::processEvents();
    }
    int CountLogged(const QString& text) const {
        int n = 0;
        for (int i = 0; i < FScheduler.EventLog().Count(); ++i)
            n += FScheduler.EventLog().Entry(i).Text == text;
        return n;
    }

    QTemporaryDir FDir;
    TPrivateSystemBus FBus;
    TManualClock FClock;
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    TScheduler FScheduler{FStorage};
    std::vector<TRunRecord> FRuns;
    int FFailures = 0;
};

// On battery the run waits and says so once; the slot that comes meanwhile starts no second waiting run;
// mains power starts it at once, without a tick of the clock.
TEST_F(SchedulerConditions, WaitsOnBatteryAndStartsOnMainsPower) {
    ASSERT_TRUE(FBus.StartUPower(true)) << FBus.Error();
    Listen();
    TScheduledJob& job = HourlyOnMains();
    TickAt(Mar(5, 10));
    const TNextRun next = NextRun(job, FClock.Now());
    EXPECT_EQ(next.Reason, nrWaiting);
    EXPECT_EQ(next.Then, nrSchedule);
    EXPECT_EQ(NextRunText(next, job), "wartet auf Stromnetz");
    EXPECT_STREQ(NextRunReasonKey(next.Reason), "waiting");
    TickAt(Mar(5, 11, 30));
    EXPECT_EQ(ToMSecs(job.LastRun()), ToMSecs(Mar(5, 9)));
    EXPECT_EQ(CountLogged(QString::fromUtf8("Aufgabe \"Sicherung\" wartet auf Stromnetz (höchstens bis "
                                            "06.03.2007 10:00).")),
              1);

    FBus.SetOnBattery(false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ToMSecs(job.LastRun()) == ToMSecs(Mar(5, 11, 30)); }, WaitMSecs));
    EXPECT_EQ(
        CountLogged(QString::fromUtf8("Aufgabe \"Sicherung\" startet: Stromnetz nach 90 Minuten erfüllt.")),
        1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FRuns.size() == 1; }, WaitMSecs));
    EXPECT_EQ(FRuns[0].FTrigger, rtTick);
    EXPECT_NE(NextRun(job, FClock.Now()).Reason, nrWaiting);
}

// At the deadline the run is skipped: a warning, a row with the trigger "Ausgelassen", no failure mail,
// and the job's next run follows from the deadline. With no wait at all it is skipped at once.
TEST_F(SchedulerConditions, TheDeadlineSkipsTheRun) {
    ASSERT_TRUE(FBus.StartUPower(true)) << FBus.Error();
    Listen();
    TScheduledJob& job = HourlyOnMains();
    job.ConditionWaitHours = 2;
    TickAt(Mar(5, 10));
    TickAt(Mar(5, 11, 59));
    EXPECT_TRUE(FRuns.empty());
    TickAt(Mar(5, 12));
    EXPECT_EQ(
        CountLogged(QString::fromUtf8("Aufgabe \"Sicherung\" ausgelassen: Stromnetz bis 05.03.2007 12:00 "
                                      "nicht erfüllt.")),
        1);
    ASSERT_EQ(FRuns.size(), 1U);
    EXPECT_EQ(FRuns[0].FTrigger, rtSkipped);
    EXPECT_EQ(TriggerText(FRuns[0].FTrigger), "Ausgelassen");
    EXPECT_EQ(ResultText(FRuns[0]), QString::fromUtf8("übersprungen"));
    EXPECT_EQ(OutcomeOf(FRuns[0]).Verdict(), rvNeither);
    EXPECT_EQ(FFailures, 0);
    EXPECT_EQ(FRuns[0].FMail, MailNotAskedText());
    EXPECT_EQ(ToMSecs(NextRun(job, Mar(5, 12)).Time), ToMSecs(Mar(5, 13)));

    job.ConditionWaitHours = 0;
    TickAt(Mar(5, 13));
    ASSERT_EQ(FRuns.size(), 2U);
    EXPECT_EQ(FRuns[1].FTrigger, rtSkipped);
    EXPECT_EQ(CountLogged(QString::fromUtf8("Aufgabe \"Sicherung\" wartet auf Stromnetz (höchstens bis "
                                            "05.03.2007 13:00).")),
              0);
}

// "Jetzt ausführen" does not wait; the run it made takes the waiting run's place.
TEST_F(SchedulerConditions, RunNowDoesNotWait) {
    ASSERT_TRUE(FBus.StartUPower(true)) << FBus.Error();
    Listen();
    TScheduledJob& job = HourlyOnMains();
    TickAt(Mar(5, 10));
    ASSERT_TRUE(FScheduler.Engine().Run(job, rtRunNow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FRuns.size() == 1; }, WaitMSecs));
    EXPECT_EQ(FRuns[0].FTrigger, rtRunNow);
    TickAt(Mar(5, 10, 1));
    EXPECT_NE(NextRun(job, FClock.Now()).Reason, nrWaiting);
    EXPECT_EQ(job.FWaitingSince, 0);
}

// Without UPower the job runs at once, and the log says once why.
TEST_F(SchedulerConditions, WithoutTheServiceTheJobRunsAtOnce) {
    Listen();
    TScheduledJob& job = HourlyOnMains();
    TickAt(Mar(5, 10));
    EXPECT_EQ(ToMSecs(job.LastRun()), ToMSecs(Mar(5, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FRuns.size() == 1; }, WaitMSecs));
    TickAt(Mar(5, 11));
    EXPECT_EQ(ToMSecs(job.LastRun()), ToMSecs(Mar(5, 11)));
    EXPECT_EQ(CountLogged(
                  QString::fromUtf8("UPower antwortet nicht: „Nur am Stromnetz starten“ gilt als erfüllt.")),
              1);
}

// A run waiting for its folder starts within a second of the folder being made.
TEST_F(SchedulerConditions, WaitsForTheFolderAndStartsWhenItIsMade) {
    Listen();
    TScheduledJob& job = test::AddShellJob(FStorage, "Abgleich", "exit 0");
    job.FireAndForget = true;
    job.SetLastRun(Mar(5, 9));
    job.RequiredFolder = FDir.filePath("media/backup").toStdString();
    TickAt(Mar(5, 10));
    const TNextRun next = NextRun(job, FClock.Now());
    ASSERT_EQ(next.Reason, nrWaiting);
    EXPECT_EQ(NextRunText(next, job), "wartet auf Ordner " + job.RequiredFolder);
    QElapsedTimer made;
    made.start();
    ASSERT_TRUE(QDir().mkpath(FDir.filePath("media/backup")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ToMSecs(job.LastRun()) == ToMSecs(Mar(5, 10)); }, 1000));
    EXPECT_LT(made.elapsed(), 1000);
}

} // namespace

namespace {

bool ProcessLives(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// "Beenden, wenn der Computer auf Akkubetrieb wechselt": the run's whole process group is asked to end,
// the run counts as neither success nor failure, and log and history say why.
TEST_F(SchedulerConditions, ARunEndsWhenTheComputerChangesToItsBattery) {
    ASSERT_TRUE(FBus.StartUPower(false)) << FBus.Error();
    Listen();
    const QString childPid = FDir.filePath("child.pid");
    TScheduledJob& job = HourlyOnMains();
    job.FireAndForget = false;
    job.EndOnBattery = true;
    job.Parameters = "-c 'sleep 30 & echo $! > " + childPid.toStdString() + "; wait'";
    TickAt(Mar(5, 10));
    ASSERT_TRUE(job.IsRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(childPid).size() > 0; }, WaitMSecs));
    QFile file(childPid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = file.readAll().trimmed().toInt();
    ASSERT_TRUE(ProcessLives(child));

    FBus.SetOnBattery(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FRuns.size() == 1; }, WaitMSecs));
    EXPECT_EQ(ResultText(FRuns[0]), "abgebrochen: Stromnetz");
    EXPECT_EQ(OutcomeOf(FRuns[0]).Verdict(), rvNeither);
    EXPECT_EQ(FFailures, 0);
    EXPECT_EQ(CountLogged(QString::fromUtf8(
                  "Aufgabe \"Sicherung\" wird beendet: Der Computer ist auf Akkubetrieb gewechselt.")),
              1);
    EXPECT_EQ(CountLogged("Aufgabe \"Sicherung\" abgebrochen: Stromnetz"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessLives(child); }, WaitMSecs))
        << "the group's other process";
}

} // namespace
