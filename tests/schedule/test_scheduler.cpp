#include "case_name.h"
#include "shell_job.h"
#include "vmc_atomicfile.h"
#include "vmc_clock.h"
#include "vmc_jobfile.h"
#include "vmc_jobfilesaver.h"
#include "vmc_jobthread.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace vmc;
using vmc::test::TNamedCase;

namespace {

// A scheduler over a job list in a temporary data folder, on a clock the test moves.
class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() {
        SetProgramFileForTests(FDir.filePath("velmorCron").toStdString());
        FStorage.SetFileName(JobFilePath());
    }
    // Programs left running on purpose end with the test, so that nothing outlives it.
    ~SchedulerTest() override {
        for (const std::string& pidFile : FPidFiles) {
            pid_t pid = 0;
            if (QTest::qWaitFor([&] { return bool(std::ifstream(pidFile) >> pid); }, 5000))
                kill(pid, SIGKILL);
        }
        SetProgramFileForTests("");
    }

    // A job whose program runs for half a minute unless it is ended.
    TScheduledJob& LongJob(const std::string& title) {
        const std::string pidFile = FDir.filePath(QString::fromStdString(title) + ".pid").toStdString();
        FPidFiles.push_back(pidFile);
        return NewJob(title, "echo $$ > \"" + pidFile + "\"; exec sleep 30");
    }

    TScheduledJob& NewJob(const std::string& title, const std::string& script) {
        return test::AddShellJob(FStorage, title, script);
    }

    // The texts of the log entries, in order, each with its kind.
    std::vector<std::pair<TLogKind, QString>> Entries() const {
        std::vector<std::pair<TLogKind, QString>> all;
        for (int i = 0; i < FScheduler.EventLog().Count(); ++i)
            all.emplace_back(FScheduler.EventLog().Entry(i).Kind, FScheduler.EventLog().Entry(i).Text);
        return all;
    }
    bool Logged(TLogKind kind, const QString& text) const {
        for (const auto& [k, t] : Entries())
            if (k == kind && t == text)
                return true;
        return false;
    }
    int CountLogged(const QString& text) const {
        int n = 0;
        for (const auto& entry : Entries())
            n += entry.second == text;
        return n;
    }
    // Waits until the completion of the job's run has been handled.
    bool WaitLogged(const QString& text) {
        return QTest::qWaitFor([&] { return CountLogged(text) > 0; }, 10000);
    }

    QTemporaryDir FDir;
    std::vector<std::string> FPidFiles;
    TManualClock FClock{EncodeDateTime(2026, 3, 5, 10, 0, 0)};
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    TScheduler FScheduler{FStorage};
};

} // namespace

TEST_F(SchedulerTest, SwitchLogsOnlyRealChanges) {
    FScheduler.SetSchedulerActive(true);
    FScheduler.SetSchedulerActive(true);
    FScheduler.SetSchedulerActive(false);
    EXPECT_EQ(CountLogged("Aufgabenplaner aktiviert."), 1);
    EXPECT_EQ(CountLogged("Aufgabenplaner angehalten."), 1);
}

TEST_F(SchedulerTest, TickStartsOnlyJobsThatMayRun) {
    TScheduledJob& due = NewJob("fällig", "exit 0");
    TScheduledJob& suspended = NewJob("ausgesetzt", "exit 0");
    suspended.FSuspended = true;
    TScheduledJob& inactive = NewJob("inaktiv", "exit 0");
    inactive.Active = false;
    TScheduledJob& noDays = NewJob("ohne Tage", "exit 0");
    noDays.WeekDays = TWeekDays();

    FScheduler.tiWatchdogTimer();
    EXPECT_EQ(due.LastRun(), 0) << "scheduler off";

    FScheduler.SetSchedulerActive(true);
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(WaitLogged("Aufgabe \"fällig\" beendet mit Ergebnis 0"));
    EXPECT_EQ(ToMSecs(due.LastRun()), ToMSecs(FClock.Now()));
    for (const TScheduledJob* job : {&suspended, &inactive, &noDays})
        EXPECT_EQ(job->LastRun(), 0) << job->Title;

    suspended.FSuspended = false;
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(WaitLogged("Aufgabe \"ausgesetzt\" gestartet."));
}

// Jobs due together are all started before the first of their start lines is logged; the lines follow
// in list order.
TEST_F(SchedulerTest, RunningJobIsNotStartedTwiceAndJobsDueTogetherStartInOnePass) {
    TScheduledJob& slow = LongJob("langsam");
    TScheduledJob& quick = NewJob("schnell", "exit 0");
    FScheduler.SetSchedulerActive(true);
    std::vector<int> entriesAtStart;
    QObject::connect(&FScheduler.Engine(), &TJobEngine::ProcessStarted,
                     [&] { entriesAtStart.push_back(FScheduler.EventLog().Count()); });
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(slow.IsRunning());
    EXPECT_EQ(entriesAtStart, std::vector<int>({1, 1}));
    const auto entries = Entries();
    ASSERT_GE(entries.size(), 3U);
    EXPECT_EQ(entries[1].second, "Aufgabe \"langsam\" gestartet.");
    EXPECT_EQ(entries[2].second, "Aufgabe \"schnell\" gestartet.");

    FClock.AdvanceMSecs(3 * 3600 * 1000); // due again while still running
    FScheduler.tiWatchdogTimer();
    EXPECT_EQ(CountLogged("Aufgabe \"langsam\" gestartet."), 1);
    slow.FJobThread->Terminate();
    EXPECT_TRUE(WaitLogged("Aufgabe \"langsam\" beendet mit Ergebnis 259"));
    EXPECT_TRUE(WaitLogged("Aufgabe \"schnell\" beendet mit Ergebnis 0"));
    EXPECT_FALSE(quick.IsRunning());
}

// Each start takes its time: a job that comes due meanwhile starts in the same pass instead of waiting for
// a pass of its own, in which each start after it would wait for the one before.
TEST_F(SchedulerTest, AJobThatComesDueWhileThePassStartsOthersStartsInIt) {
    TScheduledJob& first = LongJob("zuerst");
    TScheduledJob& next = LongJob("gleich danach");
    first.Frequency = next.Frequency = frOnce;
    first.DateTime = FClock.Now();
    next.DateTime = FromMSecs(ToMSecs(FClock.Now()) + 3);
    QObject::connect(&FScheduler.Engine(), &TJobEngine::ProcessStarted, [&] { FClock.AdvanceMSecs(5); });
    FScheduler.SetSchedulerActive(true);
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(first.IsRunning());
    EXPECT_TRUE(next.IsRunning());
    const auto entries = Entries();
    ASSERT_GE(entries.size(), 3U);
    EXPECT_EQ(entries[1].second, "Aufgabe \"zuerst\" gestartet.");
    EXPECT_EQ(entries[2].second, "Aufgabe \"gleich danach\" gestartet.");
    for (TScheduledJob* job : {&first, &next})
        if (job->IsRunning())
            job->FJobThread->Terminate();
    EXPECT_TRUE(WaitLogged("Aufgabe \"gleich danach\" beendet mit Ergebnis 259"));
}

TEST_F(SchedulerTest, TimeOutIsSupervisedWithTheSchedulerOff) {
    TScheduledJob& job = NewJob("zu lang", "sleep 30"); // ended with its process group
    job.MaxTimeOut = 1;
    job.KillProcess = true;
    job.HaltServerOnError = true;
    FScheduler.Engine().Run(job);
    FClock.AdvanceMSecs(60 * 1000);
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(job.IsRunning()) << "not yet past the limit";
    FClock.AdvanceMSecs(1);
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(WaitLogged("Aufgabe \"zu lang\" nach max. Wartezeit abgebrochen und Prozess beendet"));
    EXPECT_TRUE(Logged(lkWarning, "Aufgabe \"zu lang\" nach max. Wartezeit abgebrochen und Prozess beendet"));
    EXPECT_EQ(CountLogged("Aufgabenplaner angehalten."), 0) << "halts only a scheduler that is on";
}

TEST_F(SchedulerTest, FailedRunHaltsTheSchedulerWhenTheJobAsksForIt) {
    TScheduledJob& job = LongJob("Abbruch");
    job.MaxTimeOut = 1;
    job.HaltServerOnError = true;
    FScheduler.SetSchedulerActive(true);
    FScheduler.tiWatchdogTimer();
    FClock.AdvanceMSecs(61 * 1000);
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(WaitLogged("Aufgabe \"Abbruch\" nach max. Wartezeit abgebrochen"));
    EXPECT_FALSE(FScheduler.SchedulerActive());
    EXPECT_EQ(Entries().back().second, "Aufgabenplaner angehalten.");
}

TEST_F(SchedulerTest, CompletionEntriesAndSuspension) {
    struct Case : TNamedCase {
        const char* Title;
        TScheduleFrequency Frequency;
        const char* Script;
        bool Capture;
        TLogKind Kind;
        const char* Tail;
        bool Suspended;
    };
    const Case cases[] = {
        // An exit code the job does not count as success is a failure, and its line says so.
        {"FailedDaily", "eins", frDaily, "exit 1", false, lkError, " beendet mit Ergebnis 1", false},
        {"OnceSuspends", "einmal", frOnce, "exit 0", false, lkInfo, " beendet mit Ergebnis 0", true},
        {"StartUpSuspends", "start", frStartUp, "exit 0", false, lkInfo, " beendet mit Ergebnis 0", true},
        {"CapturedOutput", "ausgabe", frDaily, "printf \"a\\r\\n\\r\\nb\\r\\n\"", true, lkInfo,
         " beendet mit Ergebnis 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = NewJob(c.Title, c.Script);
        job.Frequency = c.Frequency;
        job.CaptureOutput = c.Capture;
        FScheduler.Engine().Run(job);
        const QString entry = QString("Aufgabe \"%1\"%2").arg(c.Title, c.Tail);
        ASSERT_TRUE(WaitLogged(entry)) << c.Title;
        EXPECT_TRUE(Logged(c.Kind, entry)) << c.Title;
        EXPECT_EQ(job.FSuspended, c.Suspended) << c.Title;
        EXPECT_TRUE(job.FConsoleOutput.Empty()) << "the output is logged, not kept";
    }
    const auto entries = Entries();
    const auto last = entries.end() - 3;
    EXPECT_EQ(last[0], std::make_pair(lkOutput, QString("a")));
    EXPECT_EQ(last[1], std::make_pair(lkOutput, QString("")));
    EXPECT_EQ(last[2], std::make_pair(lkOutput, QString("b")));
}

TEST_F(SchedulerTest, NotWaitedAlreadyRunningAndLaunchFailure) {
    TScheduledJob& forget = NewJob("vergessen", "sleep 5");
    forget.FireAndForget = true;
    forget.FireOnlyOnce = true;
    // A program name of its own, so that no other test's process counts as already running.
    forget.Command = FDir.filePath("vmc-schlaf").toStdString();
    std::filesystem::copy_file("/bin/sleep", forget.Command);
    forget.Parameters = "2";
    FScheduler.Engine().Run(forget);
    EXPECT_TRUE(WaitLogged("Aufgabe \"vergessen\" beendet mit Ergebnis -4"));
    forget.Frequency = frOnce;
    FScheduler.Engine().Run(forget);
    EXPECT_TRUE(WaitLogged("Aufgabe \"vergessen\" wird bereits ausgeführt."));
    EXPECT_TRUE(forget.FSuspended) << "a once-job is suspended even when its program did not run";

    TScheduledJob& missing = NewJob("fehlt", "");
    missing.Command = FDir.filePath("gibt-es-nicht").toStdString();
    missing.Parameters.clear();
    missing.HaltServerOnError = true;
    FScheduler.SetSchedulerActive(true);
    FScheduler.Engine().Run(missing);
    EXPECT_TRUE(WaitLogged("Aufgabe \"fehlt\" beendet mit Ergebnis -5"));
    const auto entries = Entries();
    auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
        return e.second == "Aufgabe \"fehlt\" beendet mit Ergebnis -5";
    });
    ASSERT_NE(it + 1, entries.end());
    EXPECT_EQ((it + 1)->first, lkError);
    EXPECT_TRUE((it + 1)->second.startsWith("Aufgabe \"fehlt\" konnte nicht gestartet werden: "))
        << (it + 1)->second.toStdString();
    EXPECT_FALSE(FScheduler.SchedulerActive());
}

TEST_F(SchedulerTest, JobFileIsSavedAfterARunButNotOverAPartlyReadFile) {
    TScheduledJob& job = NewJob("sichern", "exit 0");
    FScheduler.Engine().Run(job);
    ASSERT_TRUE(WaitLogged("Aufgabe \"sichern\" beendet mit Ergebnis 0"));
    FScheduler.FinishSaves();
    TJobStorage saved;
    saved.LoadFromFile(JobFilePath());
    ASSERT_EQ(saved.JobList().Count(), 1);
    EXPECT_EQ(ToMSecs(saved.JobList().Items(0)->LastRun()), ToMSecs(FClock.Now()));

    std::ofstream(JobFilePath(), std::ios::trunc) << "<data><TJobStorage><JobList><o><Title>x</Title>";
    FStorage.LoadFromFile(JobFilePath());
    ASSERT_FALSE(FStorage.LoadComplete());
    TScheduledJob& again = NewJob("nochmal", "exit 0");
    FScheduler.Engine().Run(again);
    ASSERT_TRUE(WaitLogged("Aufgabe \"nochmal\" beendet mit Ergebnis 0"));
    FScheduler.FinishSaves();
    std::ifstream in(JobFilePath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "<data><TJobStorage><JobList><o><Title>x</Title>");
}

TEST_F(SchedulerTest, DeletedJobAndEndRequestGetNoCompletion) {
    TScheduledJob& gone = NewJob("weg", "exit 0");
    gone.FireAndForget = true;
    FScheduler.Engine().Run(gone);
    ASSERT_FALSE(gone.IsRunning());
    FStorage.JobList().Delete(0); // the completion is already on its way
    TScheduledJob& other = LongJob("bleibt");
    FScheduler.Engine().Run(other);
    QTest::qWait(200);
    EXPECT_EQ(CountLogged("Aufgabe \"weg\" beendet mit Ergebnis -4"), 0);
    EXPECT_FALSE(std::filesystem::exists(JobFilePath()));

    FScheduler.SetSchedulerActive(true);
    FScheduler.RequestEnd();
    FClock.AdvanceMSecs(3600 * 1000);
    TScheduledJob& late = NewJob("spät", "exit 0");
    FScheduler.tiWatchdogTimer();
    EXPECT_EQ(late.LastRun(), 0);
}

// A start-up job is suspended by the handling of its run's end. A tick that comes after the run has ended
// but before that handling sees the job idle and still due, and must not start it again.
TEST_F(SchedulerTest, ALateTickStartsNoSecondRunBeforeTheCompletion) {
    TScheduledJob& job = NewJob("beim Start", "exit 0");
    job.Frequency = frStartUp;
    job.FireAndForget = true; // its run ends inside the tick that starts it
    SetProgramStartTime(FClock.Now());
    FScheduler.SetSchedulerActive(true);
    FScheduler.tiWatchdogTimer();
    ASSERT_FALSE(job.IsRunning());
    FClock.AdvanceMSecs(2000);
    FScheduler.tiWatchdogTimer(); // late: nothing in between has handled the completion
    EXPECT_TRUE(WaitLogged("Aufgabe \"beim Start\" beendet mit Ergebnis -4"));
    EXPECT_TRUE(job.FSuspended);
    FScheduler.tiWatchdogTimer();
    EXPECT_EQ(CountLogged("Aufgabe \"beim Start\" gestartet."), 1);
}

TEST_F(SchedulerTest, ABurstOfStartUpJobsRunsEachOnce) {
    constexpr int Count = 500;
    FStorage.MaxLogLines = 10 * Count;
    for (int i = 0; i < Count; ++i) {
        TScheduledJob& job = NewJob("Start " + std::to_string(i), "");
        job.Frequency = frStartUp;
        job.Command = "/bin/true";
        job.Parameters.clear();
        job.FireAndForget = i % 2 == 0; // half end at once, half in the event loop
    }
    SetProgramStartTime(FClock.Now());
    FScheduler.SetSchedulerActive(true);
    // Ticks keep coming, some of them late, while the runs end and their completions are handled.
    int handled = 0;
    for (int pass = 0; pass < 20000 && handled < Count; ++pass) {
        FClock.AdvanceMSecs(1000);
        FScheduler.tiWatchdogTimer();
        if (pass % 3 != 0)
            QCoreApplication::processEvents();
        handled = 0;
        for (int i = 0; i < Count; ++i)
            handled += FStorage.JobList().Items(i)->FSuspended;
    }
    EXPECT_EQ(handled, Count);
    for (int i = 0; i < Count; ++i) {
        const QString title = QString("Start %1").arg(i);
        ASSERT_EQ(CountLogged("Aufgabe \"" + title + "\" gestartet."), 1) << title.toStdString();
        const QString ended = "Aufgabe \"" + title + "\" beendet mit Ergebnis " + (i % 2 == 0 ? "-4" : "0");
        ASSERT_EQ(CountLogged(ended), 1) << title.toStdString();
    }
}

// The disk's part of a save runs beside the event loop. The last document handed over is the one the file
// keeps, the one before it became the backup, and the end waits for both.
TEST_F(SchedulerTest, SavesBesideTheEventLoopKeepTheirOrderAndTheEndWaitsForThem) {
    const std::string path = JobFilePath();
    constexpr int Count = 50;
    {
        TJobFileSaver saver;
        saver.Save(path, "Fassung 0");
        saver.Wait(); // later ones may all give way to the last, but this one is on disk
        for (int i = 1; i < Count; ++i)
            saver.Save(path, "Fassung " + std::to_string(i));
    }
    EXPECT_EQ(ReadWholeFile(path), "Fassung " + std::to_string(Count - 1));
    const std::string backup = ReadWholeFile(ChangeFileExt(path, ".bak"));
    ASSERT_TRUE(backup.starts_with("Fassung ")) << backup;
    EXPECT_LT(std::stoi(backup.substr(8)), Count - 1);
}

// A failed save reaches the event log with the text a save made in place would throw, and a change still
// waiting for its save is made when the saves are finished.
TEST_F(SchedulerTest, AFailedSaveIsLoggedAsItAlwaysWas) {
    FStorage.SetFileName(FDir.filePath("fehlt/velmorCron.xml").toStdString());
    std::string expected;
    try {
        FStorage.Save();
    } catch (const EJobFileError& e) {
        expected = e.what();
    }
    ASSERT_FALSE(expected.empty());
    FScheduler.SaveSoon();
    FScheduler.FinishSaves();
    EXPECT_TRUE(Logged(lkError, QString::fromStdString(expected))) << expected;
}
