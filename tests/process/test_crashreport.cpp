/*
 * Crashes a helper program in a child process, so that the test program itself survives, and
 * checks what the crash leaves behind. RunHelper returns the wait status, which tells an end by a
 * signal from a normal exit; the report files and the marker file in the temporary folder tell the
 * rest. The last test needs no child and checks how settings from several calls add up.
 */
#include "case_name.h"
#include "test_files.h"
#include "vmc_crashreport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace vmc;
using vmc::test::ReadFile;
using vmc::test::TCaseName;
using vmc::test::TNamedCase;

namespace {

// Runs the crashing helper and returns its wait status.
int RunHelper(const QTemporaryDir& dir, const char* mode, const char* extra) {
    // Both paths are built before the fork, so the child has nothing left to do but replace itself
    // with the helper.
    const std::string folder = dir.path().toStdString();
    const std::string marker = folder + "/marker";
    const pid_t child = fork();
    if (child == 0) {
        execl(VMC_CRASH_HELPER, VMC_CRASH_HELPER, folder.c_str(), marker.c_str(), mode, extra, nullptr);
        // Reached only when the helper could not be started. _exit ends the child without running
        // the test program's own clean-up a second time, and the status then shows an exit, not a
        // signal.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

} // namespace

// A null pointer read, and a stack used up, which leaves no room on it for the handler.
struct TCrashCase : TNamedCase {
    // Passed to the helper after the folder and the marker path; it selects the way to crash.
    const char* HelperMode;
};

class FatalSignal : public ::testing::TestWithParam<TCrashCase> {};

TEST_P(FatalSignal, LeavesAReportWithABackTrace) {
    QTemporaryDir dir;
    const int status = RunHelper(dir, GetParam().HelperMode, "/A");
    // Writing the report must not swallow the crash: the process still dies of the signal, and its
    // parent sees that.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const auto reports = PendingCrashReports(dir.path().toStdString());
    ASSERT_EQ(reports.size(), 1U);
    const std::string report = ReadFile(reports.front());
    EXPECT_NE(report.find("Version: " VMC_VERSION), std::string::npos) << report;
    EXPECT_NE(report.find("Signal: 11 SIGSEGV"), std::string::npos) << report;
    EXPECT_NE(report.find("Zeit (UTC): 20"), std::string::npos) << report;
    // 14 is the length of the heading with its line feed: 12 letters, the colon and the line end.
    // The trace starts right behind it.
    const std::string trace = report.substr(report.find("Aufrufstapel:\n") + 14);
    EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 2) << report;
    EXPECT_NE(trace.find("crash_helper"), std::string::npos) << report;

    EXPECT_TRUE(MarkCrashReportSent(reports.front()));
    EXPECT_TRUE(PendingCrashReports(dir.path().toStdString()).empty());
    // The file has been renamed by the first call, so marking it under the old name again has to
    // fail.
    EXPECT_FALSE(MarkCrashReportSent(reports.front()));
}

INSTANTIATE_TEST_SUITE_P(CrashReport, FatalSignal,
                         ::testing::Values(TCrashCase{"NullPointerRead", "stay"},
                                           TCrashCase{"StackOverflow", "overflow"}),
                         TCaseName());

TEST(CrashReport, RestartKeepsTheArguments) {
    QTemporaryDir dir;
    const int status = RunHelper(dir, "restart", "/A");
    // The status is that of the forked process, which crashed on the way and yet exits normally
    // with 0.
    ASSERT_TRUE(WIFEXITED(status)) << "the restarted program ends normally";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The first line comes from the first start, the second from the restarted program, which
    // shows the extra argument it was given again.
    EXPECT_EQ(ReadFile(dir.filePath("marker").toStdString()), "start\nagain /A\n");
    EXPECT_EQ(PendingCrashReports(dir.path().toStdString()).size(), 1U);
}

TEST(CrashReport, RestartedProgramReapsTheChildrenOfTheCrashedOne) {
    QTemporaryDir dir;
    const int status = RunHelper(dir, "children", "/A");
    ASSERT_TRUE(WIFEXITED(status));
    const std::string marker = ReadFile(dir.filePath("marker").toStdString());
    // Children belong to the process, not to the program running in it, so they outlive an exec
    // and remain for the new program to collect.
    EXPECT_NE(marker.find("again /A\nreaped\n"), std::string::npos) << marker;
}

TEST(CrashReport, OptionsOnlySwitchOn) {
    ConfigureCrashReporter(
        {.MailAddr = "admin@example.org", .SmtpServer = "mail.example.org", .AutoSend = true});
    // This call leaves the mail fields at their defaults and the next one sets nothing at all;
    // neither may clear what an earlier call switched on.
    ConfigureCrashReporter({.AutoRestart = 1});
    ConfigureCrashReporter({});
    const TCrashReporterSettings settings = CrashReporterSettings();
    EXPECT_EQ(settings.MailAddr, "admin@example.org");
    EXPECT_EQ(settings.SmtpServer, "mail.example.org");
    EXPECT_TRUE(settings.AutoSend);
    EXPECT_EQ(settings.AutoRestart, 1);
}
