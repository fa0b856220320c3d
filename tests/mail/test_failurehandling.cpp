// What counts as a failure, the repetitions of a failed run, the report of a success after failures and
// the warning for a job without a successful run: real runs of a shell, the mails at the test's SMTP
// server, a clock the test moves.
#include "case_name.h"
#include "mail_servers.h"
#include "shell_job.h"
#include "vmc_clock.h"
#include "vmc_jobfile.h"
#include "vmc_jobthread.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vmc::test {
namespace {

class FailureHandling : public ::testing::Test {
protected:
    FailureHandling() {
        SetProgramFileForTests(FDir.filePath("velmorCron").toStdString());
        FStorage.SetFileName(JobFilePath());
        FStorage.SmtpHost = SmtpSink().Host();
        FScheduler.SetSchedulerActive(true);
        QObject::connect(&FScheduler, &TScheduler::RunEnded,
                         [this](const TRunRecord& run) { FRuns.push_back(run); });
    }
    ~FailureHandling() override { SetProgramFileForTests(""); }

    void SetUp() override {
        ASSERT_EQ(SmtpSink().Error(), "");
        FMailsBefore = SmtpSink().MessageCount();
    }

    // A daily job, every hour from 09:00, whose mails go to the test's server under the subjects
    // "Erfolg" and "Fehler".
    TScheduledJob& NewJob(const std::string& script) {
        TScheduledJob& job = AddShellJob(FStorage, "Sicherung", script);
        for (TJobMail* mail : {&job.SuccessMail, &job.FailureMail}) {
            mail->Enabled = true;
            mail->Sender = "cron@example.org";
            mail->Recipient = "admin@example.org";
        }
        job.SuccessMail.Subject = "Erfolg";
        job.FailureMail.Subject = "Fehler";
        return job;
    }

    // A job whose program fails (exit 1) the first failures times it runs and succeeds after that.
    TScheduledJob& FailingJob(int failures) {
        const std::string counter = FDir.filePath("count").toStdString();
        return NewJob("n=$(cat \"" + counter + "\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"" +
                      counter + "\"; [ $n -gt " + std::to_string(failures) + " ]");
    }

    // One tick at the clock's moment, and the end of the run it starts.
    void TickAndWait(TScheduledJob& job) {
        const int reported = FReported.count();
        FScheduler.tiWatchdogTimer();
        ASSERT_TRUE(job.IsRunning()) << "nothing started at the tick";
        ASSERT_TRUE(QTest::qWaitFor([&] { return FReported.count() > reported; }, 10000));
    }

    // Moves the clock to the planned repetition and runs it.
    void RunRetry(TScheduledJob& job) {
        ASSERT_GT(job.FRetryDue, 0);
        FClock.Set(job.FRetryDue);
        TickAndWait(job);
    }

    // The subjects of the mails that reached the server during the test, once every queued one went out.
    std::vector<QString> Subjects() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return FScheduler.Mailer().Pending() == 0; }, 20000));
        std::vector<QString> subjects;
        for (int i = FMailsBefore + 1; i <= SmtpSink().MessageCount(); ++i)
            subjects.push_back(SmtpSink().Message(i)["headers"].toObject()["Subject"].toString());
        return subjects;
    }

    int CountLogged(TLogKind kind, const QString& start) const {
        int n = 0;
        for (int i = 0; i < FScheduler.EventLog().Count(); ++i)
            n += FScheduler.EventLog().Entry(i).Kind == kind &&
                 FScheduler.EventLog().Entry(i).Text.startsWith(start);
        return n;
    }

    QTemporaryDir FDir;
    TManualClock FClock{EncodeDateTime(2026, 3, 5, 10, 0, 0)};
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    TScheduler FScheduler{FStorage};
    QSignalSpy FReported{&FScheduler, &TScheduler::RunReported};
    std::vector<TRunRecord> FRuns;
    QSignalSpy FRecovered{&FScheduler, &TScheduler::Recovered};
    QSignalSpy FFailures{&FScheduler, &TScheduler::FailureReported};
    int FMailsBefore = 0;
};

struct TExitCase : TNamedCase {
    std::string SuccessCodes;
    int32_t ExitCode;
    const char* Subject;
};

class ExitCodes : public FailureHandling, public ::testing::WithParamInterface<TExitCase> {};

// The same exit code is a failure or a success as the job's list says, for the mail as for the history.
TEST_P(ExitCodes, ChooseTheMail) {
    const TExitCase& c = GetParam();
    TScheduledJob& job = NewJob("exit " + std::to_string(c.ExitCode));
    job.SuccessExitCodes = c.SuccessCodes;
    TickAndWait(job);
    EXPECT_EQ(Subjects(), std::vector<QString>{c.Subject});
    ASSERT_EQ(FRuns.size(), 1u);
    EXPECT_EQ(ResultOf(FRuns[0]) == rrOk, c.Subject == std::string("Erfolg"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitCodes,
                         ::testing::Values(TExitCase{"ThreeByDefault", "", 3, "Fehler"},
                                           TExitCase{"ThreeListed", "0 3", 3, "Erfolg"},
                                           TExitCase{"ZeroNotListed", "1", 0, "Fehler"},
                                           TExitCase{"ZeroByDefault", "", 0, "Erfolg"}),
                         TCaseName());

// Two failures absorbed by the repetitions: three runs, no failure mail, one report that the job runs
// again; the waits double and the repetitions are recorded as such.
TEST_F(FailureHandling, RetriesAbsorbFailuresAndReportTheRecovery) {
    TScheduledJob& job = FailingJob(2);
    job.RetryCount = 3;
    job.RetryMinutes = 2;
    const TDateTime start = FClock.Now();
    TickAndWait(job);
    EXPECT_EQ(ToMSecs(job.FRetryDue) - ToMSecs(start), 2 * 60'000);
    RunRetry(job);
    EXPECT_EQ(ToMSecs(job.FRetryDue) - ToMSecs(FClock.Now()), 4 * 60'000);
    RunRetry(job);
    EXPECT_EQ(job.FRetryDue, 0);

    ASSERT_EQ(FRuns.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FRuns[i].FAttempt, i);
        EXPECT_EQ(FRuns[i].FTrigger, i == 0 ? rtTick : rtRetry);
    }
    EXPECT_EQ(FRecovered.count(), 1);
    EXPECT_EQ(FFailures.count(), 0);
    EXPECT_EQ(
        CountLogged(lkWarning, "Aufgabe \"Sicherung\" wird in 2 Minuten erneut versucht (Versuch 1 von 3)."),
        1);
    EXPECT_EQ(
        CountLogged(lkWarning, "Aufgabe \"Sicherung\" wird in 4 Minuten erneut versucht (Versuch 2 von 3)."),
        1);
    // The mails: the success mail and the one saying the job runs again, no failure mail. Both go out at
    // once, so the server may take them in either order.
    std::vector<QString> subjects = Subjects();
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects,
              (std::vector<QString>{"Aufgabe Sicherung läuft wieder (Fehler seit 05.03.2026 um 10:00:00)",
                                    "Erfolg"}));
}

// Once no repetition is left the failure is reported once, with the number of attempts; the job is
// suspended only then.
TEST_F(FailureHandling, LastFailedAttemptReportsOnce) {
    TScheduledJob& job = FailingJob(10);
    job.RetryCount = 3;
    job.RetryMinutes = 1;
    job.DeactivateOnError = true;
    TickAndWait(job);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(job.FSuspended);
        EXPECT_TRUE(Subjects().empty());
        RunRetry(job);
    }
    EXPECT_EQ(FRuns.size(), 4u);
    EXPECT_EQ(FFailures.count(), 1);
    EXPECT_TRUE(job.FSuspended);
    EXPECT_EQ(job.FRetryDue, 0);
    EXPECT_EQ(Subjects(), std::vector<QString>{"Fehler"});
    const QJsonArray body = SmtpSink().Message(SmtpSink().MessageCount())["body_lines"].toArray();
    ASSERT_GE(body.size(), 3);
    EXPECT_EQ(body[1].toString(), "Status: Aufgabe beendet mit Ergebnis 1.");
    EXPECT_EQ(body[2].toString(), "Die Aufgabe wurde 4-mal versucht.");
}

// The user's abort ends the series: nothing is repeated after it.
TEST_F(FailureHandling, AbortEndsTheSeries) {
    const std::string marker = FDir.filePath("first").toStdString();
    // Fails at once the first time, then runs until it is ended.
    TScheduledJob& job =
        NewJob("if [ -e \"" + marker + "\" ]; then exec sleep 30; fi; touch \"" + marker + "\"; exit 1");
    job.RetryCount = 2;
    TickAndWait(job);
    ASSERT_GT(job.FRetryDue, 0);
    FClock.Set(job.FRetryDue);
    FScheduler.tiWatchdogTimer();
    ASSERT_TRUE(job.IsRunning());
    job.FJobThread->Terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FReported.count() == 2; }, 10000));
    EXPECT_EQ(job.FRetryDue, 0);
    EXPECT_EQ(job.FAttempt, 0);
    EXPECT_EQ(FFailures.count(), 0);
}

// A run the user asks for stands on its own: the series before it ends, and its failure starts a new one
// with the first wait again.
TEST_F(FailureHandling, RunNowStartsAfresh) {
    TScheduledJob& job = NewJob("exit 1");
    job.RetryCount = 2;
    job.RetryMinutes = 5;
    TickAndWait(job);
    FClock.Set(job.FRetryDue);
    TickAndWait(job);
    ASSERT_EQ(job.FAttempt, 2);
    FScheduler.Engine().Run(job, rtRunNow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FReported.count() == 3; }, 10000));
    EXPECT_EQ(FRuns.back().FAttempt, 0);
    EXPECT_EQ(job.FAttempt, 1);
    EXPECT_EQ(ToMSecs(job.FRetryDue) - ToMSecs(FClock.Now()), 5 * 60'000);
    EXPECT_EQ(FFailures.count(), 0);
}

// The series lives only while the program runs: a program started again has none, and the job keeps its
// schedule.
TEST_F(FailureHandling, RestartKeepsNoSeries) {
    TScheduledJob& job = NewJob("exit 1");
    job.RetryCount = 2;
    TickAndWait(job);
    const TDateTime due = job.FRetryDue;
    ASSERT_GT(due, 0);
    FScheduler.FinishSaves();

    TJobStorage again;
    again.SetFileName(JobFilePath());
    again.Load();
    ASSERT_EQ(again.JobList().Count(), 1);
    TScheduledJob& loaded = *again.JobList().Items(0);
    EXPECT_EQ(loaded.FRetryDue, 0);
    EXPECT_EQ(loaded.FAttempt, 0);
    TScheduler restarted(again);
    restarted.SetSchedulerActive(true);
    FClock.Set(due);
    restarted.tiWatchdogTimer();
    EXPECT_FALSE(loaded.IsRunning());
}

struct TSilenceCase : TNamedCase {
    bool Suspended;
    bool SchedulerActive;
};

class Silence : public FailureHandling, public ::testing::WithParamInterface<TSilenceCase> {};

// A job that cannot run goes overdue after its hours, warns once with a mail, and a success ends the
// silence; the next silence warns again.
TEST_P(Silence, WarnsOncePerSilentPeriod) {
    TScheduledJob& job = NewJob("exit 0");
    job.OverdueHours = 2;
    job.FSuspended = GetParam().Suspended;
    FScheduler.SetSchedulerActive(GetParam().SchedulerActive);
    QSignalSpy overdue(&FScheduler, &TScheduler::Overdue);
    const QString warning = QStringLiteral("Aufgabe \"Sicherung\" ist überfällig seit ");
    FScheduler.tiWatchdogTimer();
    FClock.AdvanceMSecs(2 * 3'600'000 - 1000);
    FScheduler.tiWatchdogTimer();
    EXPECT_EQ(job.IsRunning() || overdue.count() > 0, false);
    FClock.AdvanceMSecs(1000);
    for (int i = 0; i < 3; ++i) {
        FScheduler.tiWatchdogTimer();
        FClock.AdvanceMSecs(60'000);
    }
    EXPECT_EQ(overdue.count(), 1);
    EXPECT_EQ(
        CountLogged(lkWarning, warning + "05.03.2026 12:00:00: seit 2 Stunden kein erfolgreicher Lauf."), 1);
    EXPECT_EQ(ToMSecs(FScheduler.OverdueSince(job)), ToMSecs(EncodeDateTime(2026, 3, 5, 12, 0, 0)));
    EXPECT_EQ(Subjects(), std::vector<QString>{"Aufgabe Sicherung überfällig"});

    FScheduler.Engine().Run(job, rtRunNow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FReported.count() == 1; }, 10000));
    EXPECT_EQ(FScheduler.OverdueSince(job), 0);
    EXPECT_EQ(CountLogged(lkInfo,
                          "Aufgabe \"Sicherung\" ist wieder erfolgreich gelaufen und nicht mehr überfällig."),
              1);
    FClock.AdvanceMSecs(2 * 3'600'000);
    FScheduler.tiWatchdogTimer();
    EXPECT_EQ(overdue.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, Silence,
                         ::testing::Values(TSilenceCase{"Suspended", true, true},
                                           TSilenceCase{"SchedulerOff", false, false}),
                         TCaseName());

} // namespace
} // namespace vmc::test
