/*
 * Sets up a scheduler in a temporary folder and supplies the waiting that tests with real
 * processes need. Processes are watched from outside, by signal 0 and /proc, while completions are
 * counted through a signal spy. The waits keep the event loop running, because completions arrive
 * through it.
 */
#include "engine_fixture.h"

#include "vmc_paths.h"

#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vmc::test {
namespace {

// The state letter follows the program name in parentheses. The name may itself contain ")", so
// the last one counts: "42 (a) b) S 1" gives 'S'.
char ProcessState(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

} // namespace

TStderrCapture::TStderrCapture(const std::string& path) : FSaved(::dup(STDERR_FILENO)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

TStderrCapture::~TStderrCapture() {
    ::dup2(FSaved, STDERR_FILENO);
    ::close(FSaved);
}

std::string UseProgramFileIn(const QTemporaryDir& dir) {
    const std::string program = dir.path().toStdString() + "/velmorCron";
    SetProgramFileForTests(program);
    return program;
}

// Signal 0 only asks whether the process exists. A zombie still does, so ESRCH means it has been
// reaped.
bool ProcessGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool ProcessAlive(pid_t pid) {
    const char state = ProcessState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

pid_t WaitForPidFile(const std::string& path) {
    pid_t pid = 0;
    const bool written = QTest::qWaitFor([&] {
        const std::string text = ReadFile(path);
        // The line feed is written last; without it the number might be cut short.
        if (text.empty() || text.back() != '\n')
            return false;
        pid = static_cast<pid_t>(std::stol(text));
        return true;
    });
    return written ? pid : 0;
}

EngineTest::EngineTest() {
    FStderr = std::make_unique<TStderrCapture>(Path("stderr.txt"));
}

EngineTest::~EngineTest() {
    // Runs are let go first, while jobs and log still exist.
    FEngine.RequestEnd();
    FStderr.reset();
    SetProgramFileForTests({});
}

std::string EngineTest::Path(const std::string& name) const {
    return FDir.filePath(QString::fromStdString(name)).toStdString();
}

TScheduledJob& EngineTest::NewJob(const std::string& command, const std::string& parameters) {
    TScheduledJob& job = *FStorage.JobList().Add();
    job.Active = true;
    job.Title = "Probe";
    job.Frequency = frDaily;
    job.Command = command;
    job.Parameters = parameters;
    return job;
}

void EngineTest::RunToEnd(TScheduledJob& job) {
    // Earlier completions must not count: after 2, this waits for the third.
    const int before = static_cast<int>(FDone.count());
    FEngine.Run(job);
    ASSERT_TRUE(WaitForCompletions(before + 1)) << job.Command << " " << job.Parameters;
}

bool EngineTest::WaitForCompletions(int count) {
    return QTest::qWaitFor([&] { return FDone.count() >= count; }, 20000);
}

} // namespace vmc::test
