// Runs at low priority with real child processes: the program itself, found by its /proc entry, runs
// with nice 10 and the I/O class idle, keeps its exit code, and a program that cannot run is a failed
// launch rather than the wrapper's exit code.
#include "case_name.h"
#include "engine_fixture.h"
#include "vmc_lowpriority.h"
#include "vmc_runoutcome.h"

#include <QTest>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vmc;
using namespace vmc::test;

namespace {

// The process whose program file is this one, 0 while there is none.
pid_t ProcessOf(const std::string& program) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == program)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return 0;
}

// Field 19 of /proc/PID/stat; the fields are counted after the program's name in parentheses.
int NiceOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 19; ++i)
        fields >> field;
    return std::stoi(field);
}

std::string IoClassOf(pid_t pid) {
    const std::string command = "ionice -p " + std::to_string(pid);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line) : std::string();
}

} // namespace

// Started without being waited for, the program is found by the already-running check as it is.
TEST_F(EngineTest, ALowPriorityRunIsTheProgramWithNiceTenAndIdleIo) {
    const std::string program = Path("VmcLowProbe");
    fs::copy_file("/usr/bin/sleep", program);
    TScheduledJob& job = NewJob(program, "5");
    job.LowPriority = true;
    job.FireAndForget = true;
    job.FireOnlyOnce = true;
    RunToEnd(job);
    ASSERT_EQ(job.FExitCode, ecNotWaited);
    pid_t pid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pid = ProcessOf(program)) != 0; }, 5000));
    EXPECT_EQ(NiceOf(pid), NiceOf(::getpid()) + LowPriorityNice); // nice adds to the scheduler's own
    EXPECT_EQ(IoClassOf(pid), "idle\n");

    TScheduledJob& again = NewJob(program, "5");
    again.LowPriority = again.FireAndForget = again.FireOnlyOnce = true;
    RunToEnd(again);
    EXPECT_EQ(again.FExitCode, ecAlreadyRunning);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessGone(pid); }, 10000)) << "zombie " << pid;
}

TEST_F(EngineTest, ALowPriorityRunEndsWithTheProgramsOwnOutcome) {
    struct Case : TNamedCase {
        std::string Command, Parameters;
        int32_t Expected;
        std::string ReasonPart;
    } cases[] = {
        {"ExitCode", "sh", "-c 'exit 5'", 5, ""},
        {"NoSuchProgram", "no-such-program-vmc", "", ecLaunchFailed, "no-such-program-vmc"},
        {"NoSuchPath", "/nonexistent/program", "", ecLaunchFailed, "/nonexistent/program"},
        {"AFolder", "/tmp", "", ecLaunchFailed, "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = NewJob(c.Command, c.Parameters);
        job.LowPriority = true;
        job.CaptureOutput = true;
        RunToEnd(job);
        EXPECT_EQ(job.FExitCode, c.Expected);
        EXPECT_TRUE(FDone.last().at(1).toString().contains(QString::fromStdString(c.ReasonPart)))
            << FDone.last().at(1).toString().toStdString();
    }
}
