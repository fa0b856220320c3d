// The real program without a display as a service runs it: it runs a job and mails its outcome, keeps a
// second copy out and names itself to it, refuses to let a run from the command line write the job file,
// ends in order on SIGTERM with the job file saved, and leaves a report when it crashes.
#include "program_fixture.h"
#include "vmc_clock.h"
#include "vmc_outbox.h"

#include <QJsonObject>
#include <QTest>

#include <csignal>

namespace vmc::test {
namespace {

TSmtpSink& Sink() {
    static TSmtpSink sink;
    return sink;
}

TEST_F(ProgramTest, HeadlessRunsJobsMailsKeepsOneCopyAndSavesOnSigterm) {
    ASSERT_EQ(Sink().Error(), "");
    TJobStorage storage;
    TScheduledJob& job = AddJob(storage, "Sicherung", "echo kopiert");
    job.Frequency = frStartUp;
    SendSuccessMail(storage, job, Sink(), "Ohne Desktop gelaufen");
    storage.SaveToFile(JobFile());
    const int mails = Sink().MessageCount();

    QProcess program;
    Start(program, {"--headless"});
    ASSERT_TRUE(program.waitForStarted());
    QString out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += QString::fromUtf8(program.readAllStandardOutput());
            return out.contains("[INFO] Aufgabe \"Sicherung\" beendet mit Ergebnis 0\n") &&
                   Sink().MessageCount() > mails;
        },
        30000))
        << out.toStdString() << program.readAllStandardError().toStdString();
    EXPECT_TRUE(out.startsWith(
        "[INFO] Jobliste geladen - Aufgabenplaner bereit.\n[INFO] Aufgabenplaner aktiviert.\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("\nkopiert\n"));
    EXPECT_EQ(Sink().Message(mails + 1)["headers"].toObject()["Subject"].toString(), "Ohne Desktop gelaufen");

    const QString holder = "Prozess " + QString::number(program.processId());
    const TProgramResult second = Run({"--headless"});
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_TRUE(second.Err.contains(holder)) << second.Err.toStdString();
    const TProgramResult record = Run({"--run", "Sicherung", "--record"});
    EXPECT_EQ(record.ExitCode, 1);
    EXPECT_TRUE(record.Err.contains(holder)) << record.Err.toStdString();
    EXPECT_EQ(Run({"--list"}).ExitCode, 0) << "reading commands work beside a running copy";

    program.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    TJobStorage saved;
    saved.LoadFromFile(JobFile());
    ASSERT_EQ(saved.JobList().Count(), 1);
    EXPECT_GT(saved.JobList().Items(0)->LastRun(), 0);
    EXPECT_TRUE(QFile::exists(Path("velmorCron.bak")));
}

// The scheduler without a display leaves a report when it crashes, as the window does, and the next start
// mails it when the job file asks for crash reports.
TEST_F(ProgramTest, HeadlessCrashLeavesAReportThatTheNextStartMails) {
    ASSERT_EQ(Sink().Error(), "");
    TJobStorage storage;
    storage.SendCrashReport = true;
    storage.SmtpRecipient = "admin@example.org";
    storage.SmtpHost = Sink().Host();
    storage.SaveToFile(JobFile());
    const QDir folder(FDir.path());

    QProcess crashing;
    QString out;
    Start(crashing, {"--headless"});
    ASSERT_TRUE(WaitForOutput(crashing, out, "Aufgabenplaner aktiviert.")) << out.toStdString();
    ::kill(static_cast<pid_t>(crashing.processId()), SIGSEGV);
    ASSERT_TRUE(crashing.waitForFinished(30000));
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    const QStringList reports = folder.entryList({"crash-*.txt"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(ReadFile(Path(reports.first()).toStdString()).find("Signal: 11 SIGSEGV") !=
                std::string::npos);

    const int mails = Sink().MessageCount();
    QProcess next;
    Start(next, {"--headless"});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return folder.entryList({"crash-*.txt.sent"}, QDir::Files).size() == 1 &&
                   Sink().MessageCount() > mails;
        },
        30000));
    ASSERT_EQ(Sink().MessageCount(), mails + 1);
    EXPECT_EQ(Sink().Message(mails + 1)["headers"].toObject()["Subject"].toString(),
              "[velmorCron] Absturzbericht");
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(30000));
}

TEST_F(ProgramTest, HeadlessRefusesAJobFileReadInPartAndWrongArguments) {
    const std::string broken = "<data PropFormat=\"node\"><TJobStorage><JobList><o><Active>ja</Active></o>"
                               "</JobList></TJobStorage></data>";
    WriteFile(JobFile(), broken);
    const TProgramResult unread = Run({"--headless"});
    EXPECT_EQ(unread.ExitCode, 1);
    EXPECT_TRUE(unread.Out.contains("[ERR] Die Aufgabendatei")) << unread.Out.toStdString();
    EXPECT_EQ(ReadFile(JobFile()), broken) << "a job file read in part is never written over";

    const TProgramResult wrong = Run({"--headless", "--bogus"});
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_TRUE(wrong.Err.contains("--bogus"));
}

// A run from the command line beside the running scheduler sends the mail of its run and nothing else:
// the mail the scheduler is sending from the outbox just then goes out once, by the scheduler.
TEST_F(ProgramTest, RunBesideHeadlessSendsOnlyItsOwnMail) {
    TSmtpSink slow({"--greeting-delay", "3"});
    ASSERT_EQ(slow.Error(), "");
    TJobStorage storage;
    TScheduledJob& job = AddJob(storage, "Lauf", "exit 0");
    job.Active = false; // run from the command line only
    SendSuccessMail(storage, job, slow, "Lauf");
    storage.SaveToFile(JobFile());
    TStatusMail left;
    left.Sender = "cron@example.org";
    left.Recipients = {"admin@example.org"};
    left.Subject = "Alt";
    left.BodyLines = {"vom letzten Mal"};
    StoreInOutbox(Path("velmorCron.outbox").toStdString(),
                  {Now(), "Alt", BuildOutgoingMail(left, {}, Now())});

    QProcess headless;
    Start(headless, {"--headless"});
    ASSERT_TRUE(headless.waitForStarted());
    QString out;
    ASSERT_TRUE(WaitForOutput(headless, out, "Die Mail „Alt“ aus dem Postausgang wird erneut versendet..."))
        << out.toStdString();
    const TProgramResult run = Run({"--run", "Lauf"});
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.MessageCount() >= 2; }, 30000));
    QTest::qWait(1000); // time for a mail sent twice to arrive twice
    headless.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return headless.state() == QProcess::NotRunning; }, 30000));

    QStringList subjects;
    for (int i = 1; i <= slow.MessageCount(); ++i)
        subjects << slow.Message(i)["headers"].toObject()["Subject"].toString();
    subjects.sort();
    EXPECT_EQ(subjects, QStringList({"Alt", "Lauf"}));
    EXPECT_FALSE(run.Out.contains("Alt")) << run.Out.toStdString();
}

} // namespace
} // namespace vmc::test
