// The daemon for servers: it works on the window program's job file, shares its one-copy lock, needs a
// switch because it has no window to open, and loads none of the desktop's libraries.
#include "program_fixture.h"

#include <QTest>

namespace vmc::test {
namespace {

TEST_F(ProgramTest, DaemonWorksOnTheWindowProgramsJobFile) {
    TJobStorage storage;
    AddJob(storage, "Sicherung", "echo kopiert");
    storage.SaveToFile(JobFile());
    const TProgramResult list = RunDaemon({"--list"});
    EXPECT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    EXPECT_TRUE(list.Out.contains("Sicherung")) << list.Out.toStdString();
    // The daemon must not start a job file named after itself; the list above has to come from the
    // shared one.
    EXPECT_FALSE(QFile::exists(Path("velmorcrond.xml")));
}

TEST_F(ProgramTest, DaemonWithoutASwitchSaysWhichItNeeds) {
    // An empty command line and one with an argument that is not the switch must end alike: exit
    // code 2 and a message on stderr that names --headless.
    for (const QStringList& arguments : {QStringList{}, QStringList{"/A"}}) {
        const TProgramResult result = RunDaemon(arguments);
        EXPECT_EQ(result.ExitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.Err.startsWith("velmorcrond: ")) << result.Err.toStdString();
        EXPECT_TRUE(result.Err.contains("--headless")) << result.Err.toStdString();
    }
    const TProgramResult help = RunDaemon({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.startsWith("Aufruf: velmorcrond --headless\n")) << help.Out.toStdString();
    EXPECT_FALSE(help.Out.contains("/A"));
}

TEST_F(ProgramTest, DaemonAndWindowProgramKeepOneSchedulerBetweenThem) {
    TJobStorage storage;
    AddJob(storage, "Sicherung", "echo kopiert");
    storage.SaveToFile(JobFile());
    QProcess daemon;
    Start(daemon, {"--headless"}, "velmorcrond");
    ASSERT_TRUE(daemon.waitForStarted());
    QString out;
    // waitForStarted only tells that the process exists. Waiting for the ready message makes sure
    // the daemon already holds the lock; otherwise the second start could win it and run on as the
    // scheduler.
    ASSERT_TRUE(WaitForOutput(daemon, out, "Aufgabenplaner bereit"))
        << daemon.readAllStandardError().toStdString();
    // Being turned away counts as success, so the exit code alone proves little; the daemon's
    // process id in the message shows who holds the lock.
    const TProgramResult second = Run({"--headless"});
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_TRUE(second.Err.contains("Prozess " + QString::number(daemon.processId())))
        << second.Err.toStdString();
    daemon.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(daemon.exitCode(), 0) << daemon.readAllStandardError().toStdString();
}

// Returns what ldd prints, which includes libraries loaded indirectly. The result is empty if ldd
// cannot start or takes longer than 30 seconds, so a caller must first look for a library that is
// surely there.
QString Libraries(const char* program) {
    QProcess ldd;
    ldd.start("ldd", {program});
    return ldd.waitForFinished(30000) ? QString::fromUtf8(ldd.readAllStandardOutput()) : QString();
}

TEST(Daemon, LoadsNoLibraryOfTheDesktop) {
    const QString libraries = Libraries(VMC_DAEMON);
    // Without this check an empty list would pass every test for absence below.
    ASSERT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    // Names match as substrings, so "libQt6Gui" finds "libQt6Gui.so.6" and "libGL" also finds
    // "libGLX.so.0".
    for (const char* desktop :
         {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL", "libOpenGL"})
        EXPECT_FALSE(libraries.contains(desktop)) << desktop << " in\n" << libraries.toStdString();
}

// Only the short-lived mail helper talks to mail servers; the programs that run for long load neither
// libcurl nor a TLS library.
TEST(Daemon, LeavesTheMailServersToTheHelper) {
    for (const char* program : {VMC_DAEMON, VMC_PROGRAM}) {
        const QString libraries = Libraries(program);
        ASSERT_TRUE(libraries.contains("libQt6Core")) << program;
        for (const char* network : {"libcurl", "libssl", "libcrypto", "libgnutls"})
            EXPECT_FALSE(libraries.contains(network)) << network << " in " << program;
    }
    // The helper is the counter-check: it shows that a linked libcurl does appear under this name
    // in the list.
    EXPECT_TRUE(Libraries(BuiltMailHelper).contains("libcurl"));
}

} // namespace
} // namespace vmc::test
