// Jobs of the kind frEvent, with real processes: jobs that follow others (each outcome they wait for, several
// predecessors, a renamed and a deleted predecessor, a failure that is repeated), and jobs that run when
// NetworkManager is connected, at the program's start and when the session is unlocked, with NetworkManager
// and logind played by python3-dbusmock's templates on a bus of the test's own.
#include "case_name.h"
#include "private_systembus.h"
#include "shell_job.h"
#include "vmc_clock.h"
#include "vmc_jobevents.h"
#include "vmc_jobthread.h"
#include "vmc_nextrunplan.h"
#include "vmc_paths.h"
#include "vmc_schedtext.h"
#include "vmc_scheduler.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vmc;
using vmc::test::TCaseName;
using vmc::test::TNamedCase;
using vmc::test::TPrivateSystemBus;

namespace {

class ChainTest : public ::testing::Test {
protected:
    ChainTest() {
        SetProgramFileForTests(FDir.filePath("velmorCron").toStdString());
        FStorage.SetFileName(FDir.filePath("velmorCron.xml").toStdString());
        QObject::connect(&FScheduler, &TScheduler::RunEnded,
                         [this](const TRunRecord& run) { FRuns.push_back(run); });
        FScheduler.SetSchedulerActive(true);
    }
    ~ChainTest() override { SetProgramFileForTests(""); }

    TScheduledJob& NewJob(const std::string& title, const std::string& script) {
        return test::AddShellJob(FStorage, title, script);
    }

    // A job that runs after the predecessors have ended as given.
    TScheduledJob& Follower(const std::string& title, const std::vector<TChainLink>& links,
                            bool afterAll = true) {
        TScheduledJob& job = test::AddScriptJob(FStorage, title, "exit 0");
        job.Frequency = frEvent;
        job.Events.AfterAll = afterAll;
        SetChainLinks(job.Events, links);
        return job;
    }

    // Runs the job as the user would and waits until its completion, and whatever it started meanwhile,
    // has been handled.
    void RunAndWait(TScheduledJob& job) {
        RunUntilReported(job);
        WaitIdle();
    }
    void RunUntilReported(TScheduledJob& job) {
        const QString id = QString::fromStdString(job.Id());
        const auto reports = [&] {
            return std::count_if(FReported.begin(), FReported.end(),
                                 [&](const QList<QVariant>& args) { return args.at(0).toString() == id; });
        };
        const auto before = reports();
        ASSERT_TRUE(FScheduler.Engine().Run(job, rtRunNow));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports() > before; }, 10000));
    }

    // Until no job runs and every completion is handled.
    void WaitIdle() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int i = 0; i < FStorage.JobList().Count(); ++i)
                    if (!FScheduler.Engine().MayStart(*FStorage.JobList().Items(i)))
                        return false;
                return true;
            },
            10000));
    }

    int CountLogged(const QString& text) const {
        int n = 0;
        for (int i = 0; i < FScheduler.EventLog().Count(); ++i)
            n += FScheduler.EventLog().Entry(i).Text == text;
        return n;
    }

    int RunsOf(const TScheduledJob& job) const {
        return static_cast<int>(std::count_if(FRuns.begin(), FRuns.end(), [&](const TRunRecord& run) {
            return run.FJobId == QString::fromStdString(job.Id());
        }));
    }

    QTemporaryDir FDir;
    TManualClock FClock{EncodeDateTime(2026, 3, 5, 10, 0, 0)};
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    TScheduler FScheduler{FStorage};
    QSignalSpy FReported{&FScheduler, &TScheduler::RunReported};
    std::vector<TRunRecord> FRuns;
};

struct OutcomeCase : TNamedCase {
    const char* Script; // the predecessor's
    TChainOutcome Wanted;
    const char* Started; // the follower's start line, nullptr when it must not start
};

const OutcomeCase OutcomeCases[] = {
    {"SuccessAfterSuccess", "exit 0", coSucceeded, "Aufgabe \"B\" startet nach Aufgabe \"A\" (erfolgreich)."},
    {"SuccessAfterFailure", "exit 3", coSucceeded, nullptr},
    {"FailureAfterFailure", "exit 3", coFailed, "Aufgabe \"B\" startet nach Aufgabe \"A\" (fehlgeschlagen)."},
    {"FailureAfterSuccess", "exit 0", coFailed, nullptr},
    {"EndedAfterSuccess", "exit 0", coEnded, "Aufgabe \"B\" startet nach Aufgabe \"A\" (erfolgreich)."},
    {"EndedAfterFailure", "exit 3", coEnded, "Aufgabe \"B\" startet nach Aufgabe \"A\" (fehlgeschlagen)."},
};

class ChainOutcomeTest : public ChainTest, public ::testing::WithParamInterface<OutcomeCase> {};

} // namespace

// The follower starts right after the predecessor's completion has been handled, its own lines after the
// predecessor's, and its run is recorded as started by the chain.
TEST_P(ChainOutcomeTest, FollowerStartsOnlyAfterTheOutcomeItWaitsFor) {
    const OutcomeCase& c = GetParam();
    TScheduledJob& a = NewJob("A", c.Script);
    TScheduledJob& b = Follower("B", {{a.Id(), c.Wanted}});
    RunAndWait(a);
    if (!c.Started) {
        EXPECT_EQ(RunsOf(b), 0);
        EXPECT_EQ(b.LastRun(), 0);
        return;
    }
    ASSERT_EQ(RunsOf(b), 1);
    EXPECT_EQ(FRuns.back().FTrigger, rtAfterJob);
    EXPECT_EQ(TriggerText(FRuns.back().FTrigger), "Nach Aufgabe");
    std::vector<QString> texts;
    for (int i = 0; i < FScheduler.EventLog().Count(); ++i)
        texts.push_back(FScheduler.EventLog().Entry(i).Text);
    const auto started = std::find(texts.begin(), texts.end(), QString::fromUtf8(c.Started));
    ASSERT_NE(started, texts.end());
    ASSERT_NE(started + 1, texts.end());
    EXPECT_EQ(*(started + 1), "Aufgabe \"B\" gestartet.");
    EXPECT_LT(std::find(texts.begin(), texts.end(), QString::fromUtf8("Aufgabe \"A\" gestartet.")), started);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ChainOutcomeTest, ::testing::ValuesIn(OutcomeCases), TCaseName());

// "nach allen" waits until each of three predecessors has ended since its own last run; "nach einer"
// starts after any one of them.
TEST_F(ChainTest, AfterAllWaitsForEachPredecessorAndAfterAnyForOne) {
    TScheduledJob& a = NewJob("A", "exit 0");
    TScheduledJob& b = NewJob("B", "exit 1");
    TScheduledJob& c = NewJob("C", "exit 0");
    TScheduledJob& all = Follower("Alle", {{a.Id(), coSucceeded}, {b.Id(), coFailed}, {c.Id(), coEnded}});
    TScheduledJob& any = Follower("Eine", {{a.Id(), coSucceeded}, {b.Id(), coSucceeded}}, false);
    EXPECT_EQ(ScheduleDescription(all),
              "nach Aufgabe \"A\" (erfolgreich), Aufgabe \"B\" (fehlgeschlagen) und Aufgabe \"C\" (beendet)");
    EXPECT_EQ(ScheduleDescription(any), "nach Aufgabe \"A\" (erfolgreich) oder Aufgabe \"B\" (erfolgreich)");

    RunAndWait(a);
    EXPECT_EQ(RunsOf(any), 1);
    FClock.AdvanceMSecs(1000);
    RunAndWait(b);
    EXPECT_EQ(RunsOf(all), 0);
    EXPECT_EQ(RunsOf(any), 1) << "B failed, and Eine waits for its success";
    FClock.AdvanceMSecs(1000);
    RunAndWait(a); // A again: still only two of three
    EXPECT_EQ(RunsOf(all), 0);
    FClock.AdvanceMSecs(1000);
    RunAndWait(c);
    EXPECT_EQ(RunsOf(all), 1);
    EXPECT_EQ(CountLogged("Aufgabe \"Alle\" startet nach Aufgabe \"C\" (beendet)."), 0);
    EXPECT_EQ(CountLogged("Aufgabe \"Alle\" startet nach Aufgabe \"C\" (erfolgreich)."), 1);

    // Since that run, none has ended again.
    FClock.AdvanceMSecs(1000);
    RunAndWait(c);
    EXPECT_EQ(RunsOf(all), 1);
}

// The chain keys by the job's id: a renamed predecessor keeps it; a deleted one leaves it waiting, and says
// so.
TEST_F(ChainTest, RenamedPredecessorKeepsTheChainAndADeletedOneIsMissing) {
    TScheduledJob& a = NewJob("Sicherung", "exit 0");
    TScheduledJob& b = Follower("Bericht", {{a.Id(), coSucceeded}});
    a.Title = "Nächtliche Sicherung";
    EXPECT_EQ(ScheduleDescription(b), "nach Aufgabe \"Nächtliche Sicherung\" (erfolgreich)");
    RunAndWait(a);
    EXPECT_EQ(CountLogged("Aufgabe \"Bericht\" startet nach Aufgabe \"Nächtliche Sicherung\" (erfolgreich)."),
              1);

    FStorage.JobList().Delete(a.Index());
    EXPECT_EQ(ScheduleDescription(b), "nach einer gelöschten Aufgabe (erfolgreich); Vorgänger fehlt");
    EXPECT_EQ(PredecessorText(FStorage.JobList(), ChainLinks(b.Events).front()),
              "Vorgänger fehlt (erfolgreich)");
    EXPECT_EQ(NextRunText(NextRun(b, FClock.Now()), b), "bei Ereignis");
}

// A failed run that will be repeated has not ended for the follower: it starts once, after the last attempt.
TEST_F(ChainTest, RepeatedFailureIsFollowedAfterItsLastAttempt) {
    TScheduledJob& a = NewJob("A", "exit 1");
    a.RetryCount = 2;
    a.RetryMinutes = 1;
    TScheduledJob& b = Follower("B", {{a.Id(), coFailed}});
    FScheduler.tiWatchdogTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FReported.count() == 1; }, 10000));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(RunsOf(b), 0) << "before attempt " << attempt;
        ASSERT_GT(a.FRetryDue, 0);
        FClock.Set(a.FRetryDue);
        const qsizetype before = FReported.count();
        FScheduler.tiWatchdogTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return FReported.count() > before; }, 10000));
        WaitIdle();
    }
    EXPECT_EQ(a.FRetryDue, 0);
    EXPECT_EQ(RunsOf(a), 3);
    EXPECT_EQ(RunsOf(b), 1);
}

// An event that comes while the follower runs is not lost: the tick after its run starts it once more.
TEST_F(ChainTest, PredecessorEndingDuringTheFollowersRunGivesOneMoreRun) {
    TScheduledJob& a = NewJob("A", "exit 0");
    TScheduledJob& b = Follower("B", {{a.Id(), coEnded}});
    b.Parameters = "-c 'sleep 0.5'";
    RunUntilReported(a);
    ASSERT_TRUE(b.IsRunning());
    FClock.AdvanceMSecs(1000);
    RunUntilReported(a);
    EXPECT_EQ(b.FEventPending, "nach Aufgabe \"A\" (erfolgreich)");
    EXPECT_EQ(NextRunText(NextRun(b, FClock.Now()), b), "bei Ereignis (nach Aufgabe \"A\" (erfolgreich))");
    ASSERT_TRUE(QTest::qWaitFor([&] { return RunsOf(b) == 1; }, 10000));
    WaitIdle();
    FScheduler.tiWatchdogTimer();
    EXPECT_TRUE(b.IsRunning());
    EXPECT_TRUE(b.FEventPending.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return RunsOf(b) == 2; }, 10000));
}

// The job runs each time NetworkManager reaches "connected globally" from another state, once; states on
// the way there, and the same state announced again, start nothing.
TEST_F(ChainTest, NetworkConnectionStartsTheJobsThatWaitForIt) {
    TPrivateSystemBus bus;
    ASSERT_TRUE(bus.Error().empty() && bus.StartNetworkManager()) << bus.Error();
    FScheduler.NetworkWatcher().Listen(bus.Program());
    TScheduledJob& sync = Follower("Abgleich", {});
    sync.Events.OnNetwork = true;
    TScheduledJob& other = Follower("Bericht", {});
    EXPECT_EQ(ScheduleDescription(sync), "wenn eine Netzwerkverbindung hergestellt wird");

    for (uint state : {20u, 40u, 60u})
        bus.SetNetworkState(state, 4);
    QTest::qWait(200);
    EXPECT_EQ(RunsOf(sync), 0);
    bus.SetNetworkState(70, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RunsOf(sync) == 1; }, 10000));
    EXPECT_EQ(FRuns.back().FTrigger, rtNetwork);
    EXPECT_EQ(TriggerText(rtNetwork), "Netzwerkverbindung");
    EXPECT_EQ(CountLogged("Aufgabe \"Abgleich\" startet nach dem Aufbau einer Netzwerkverbindung."), 1);
    WaitIdle();

    bus.SetNetworkState(70, 4);
    bus.SetNetworkState(20, 4);
    bus.SetNetworkState(70, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RunsOf(sync) == 2; }, 10000));
    WaitIdle();
    QTest::qWait(200);
    EXPECT_EQ(RunsOf(sync), 2);
    EXPECT_EQ(RunsOf(other), 0);
}

// The program's start counts as the log-on.
TEST_F(ChainTest, ProgramStartIsTheLogOn) {
    TScheduledJob& job = Follower("Anmeldung", {});
    job.Events.OnLogOn = true;
    Follower("Bericht", {});
    FScheduler.EnableWatchdog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RunsOf(job) == 1; }, 10000));
    EXPECT_EQ(FRuns.back().FTrigger, rtLogOn);
    EXPECT_EQ(TriggerText(rtLogOn), "Anmeldung");
    EXPECT_EQ(CountLogged("Aufgabe \"Anmeldung\" startet nach der Anmeldung."), 1);
    EXPECT_EQ(FRuns.size(), 1u);
}

// logind's LockedHint of the program's session turning false starts the job; locking does not, nor does
// another session's unlock.
TEST_F(ChainTest, UnlockOfTheSessionStartsTheJobsThatWaitForIt) {
    TPrivateSystemBus bus;
    ASSERT_TRUE(bus.Error().empty() && bus.StartLogind()) << bus.Error();
    const QString mock = "org.freedesktop.DBus.Mock";
    bus.Call("org.freedesktop.login1", "/org/freedesktop/login1", mock, "AddSession",
             {"c1", "seat0", 1000u, "anna", true});
    bus.Call("org.freedesktop.login1", "/org/freedesktop/login1", mock, "AddSession",
             {"c2", "seat0", 1001u, "bert", false});
    FScheduler.SessionWatcher().Listen(bus.Program(), "c1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return FScheduler.SessionWatcher().Watching(); }, 5000));
    TScheduledJob& job = Follower("Entsperrt", {});
    job.Events.OnLogOn = true;
    const auto setLocked = [&](const char* session, bool locked) {
        bus.Call("org.freedesktop.login1", QString("/org/freedesktop/login1/session/") + session,
                 "org.freedesktop.login1.Session", "SetLockedHint", {locked});
    };
    setLocked("c2", true);
    setLocked("c2", false);
    setLocked("c1", true);
    QTest::qWait(200);
    EXPECT_EQ(RunsOf(job), 0);
    setLocked("c1", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RunsOf(job) == 1; }, 10000));
    EXPECT_EQ(FRuns.back().FTrigger, rtLogOn);
    EXPECT_EQ(CountLogged("Aufgabe \"Entsperrt\" startet nach dem Entsperren des Bildschirms."), 1);
}
