// The real program on the test's X display, ended the hard way: a crash leaves a report, the program comes
// back with its arguments and mails the report, and a termination signal still saves everything. Without a
// display it ends at once with a message and leaves no report.
#include "case_name.h"
#include "e2e_fixture.h"
#include "mail_servers.h"

#include <QJsonObject>

#include <filesystem>

namespace vmc::test {
namespace {

QStringList FilesLike(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files);
}

TEST_F(ProgramTest, CrashLeavesAReportRestartsWithTheSchedulerOnAndMailsTheReport) {
    ASSERT_EQ(SmtpSink().Error(), "");
    WriteJobFile([](TJobStorage& storage) {
        storage.RestartAfterCrash = true;
        storage.SendCrashReport = true;
        storage.SmtpRecipient = "admin@example.org";
        storage.SmtpHost = SmtpSink().Host();
    });
    const int before = SmtpSink().MessageCount();
    Start(FProgram);
    const QString log = Path("velmorCron.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadText(log).contains("Aufgabenplaner aktiviert."); }, 15000));
    QTest::qWait(5500); // a crash right after the start is not followed by a restart

    ::kill(static_cast<pid_t>(FProgram.processId()), SIGSEGV);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadText(log).count("Aufgabenplaner aktiviert.") == 2; }, 15000))
        << ReadText(log).toStdString();
    EXPECT_EQ(FProgram.state(), QProcess::Running) << "the same process runs the program again";

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FilesLike(FDir.path(), "crash-*.txt.sent").size() == 1; }, 20000))
        << ReadText(log).toStdString();
    EXPECT_TRUE(FilesLike(FDir.path(), "crash-*.txt").isEmpty());
    const QString report = ReadText(Path(FilesLike(FDir.path(), "crash-*.txt.sent").first()));
    EXPECT_TRUE(report.contains("Signal: 11 SIGSEGV")) << report.toStdString();
    ASSERT_EQ(SmtpSink().MessageCount(), before + 1);
    EXPECT_EQ(SmtpSink().Message(before + 1)["headers"].toObject()["Subject"].toString(),
              "[velmorCron] Absturzbericht");

    FProgram.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FProgram.state() == QProcess::NotRunning; }, 15000));
}

TEST_F(ProgramTest, TerminationWhileAJobRunsSavesEverythingAndLeavesTheJobRunning) {
    WriteJobFile();
    Start(FProgram);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (FSleeper = ReadText(Path("pid")).trimmed().toInt()) > 0; }, 15000));
    FProgram.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FProgram.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(::kill(FSleeper, 0), 0) << "the job's program keeps running";

    TJobStorage saved;
    ASSERT_NO_THROW(saved.LoadFromFile(Path("velmorCron.xml").toStdString()));
    ASSERT_EQ(saved.JobList().Count(), 4);
    EXPECT_GT(saved.JobList().Items(1)->LastRun(), 0) << "the start of the running job is saved";
    EXPECT_TRUE(ReadText(Path("config/velmor/velmorCron.ini")).contains("[Window]"));
}

// No display at all (an ssh session, an autostart before the X server), and one that is set but where no
// X server listens.
struct TDisplayCase : TNamedCase {
    const char* Display; // empty: none
};

class NoDisplay : public ProgramTest, public ::testing::WithParamInterface<TDisplayCase> {};

TEST_P(NoDisplay, EndsWithAMessageAndNoCrashReport) {
    const QString display = GetParam().Display;
    Start(FProgram, [&](QProcessEnvironment& env) {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
    });
    ASSERT_TRUE(FProgram.waitForFinished(30000));
    EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(FProgram.exitCode(), 0);
    const QString errors = QString::fromUtf8(FProgram.readAllStandardError());
    EXPECT_TRUE(errors.contains("velmorCron: Keine grafische Anzeige verfügbar")) << errors.toStdString();
    EXPECT_TRUE(FilesLike(FDir.path(), "crash-*").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, NoDisplay,
                         ::testing::Values(TDisplayCase{"None", ""},
                                           TDisplayCase{"NoServerListens", ":4711"}),
                         TCaseName());

} // namespace
} // namespace vmc::test
