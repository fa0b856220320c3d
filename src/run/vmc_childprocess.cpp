#include "vmc_childprocess.h"

#include "vmc_capture.h"
#include "vmc_spawnsetup.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

namespace vmc {
namespace {

constexpr int PipeSize = 1 << 20; // fewer switches between writer and reader on large output
constexpr int EndPollMSecs = 100; // only where the system has no process descriptors

// The system lists the children per thread of the process.
std::vector<pid_t> ChildrenOfThisProcess() {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid = 0; children >> pid;)
            pids.push_back(pid);
    }
    return pids;
}

} // namespace

std::unique_ptr<TChildProcess> TChildProcess::Start(const TLaunch& launch, TConsoleCapture* capture,
                                                    int& error) {
    if (launch.Arguments.empty() || launch.Arguments.front().empty()) {
        error = ENOENT;
        return nullptr;
    }
    TSpawnSetup setup;
    if (!launch.Directory.empty())
        setup.ChangeDirectory(launch.Directory);
    int pipeFds[2] = {-1, -1};
    if (launch.CaptureOutput) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            error = errno;
            return nullptr;
        }
        ::fcntl(pipeFds[1], F_SETPIPE_SZ, PipeSize);
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        setup.OutputTo(pipeFds[1]);
    }
    pid_t pid = -1;
    const int result = setup.Spawn(launch.Arguments, pid);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    if (result != 0) {
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        error = result;
        return nullptr;
    }
    return std::unique_ptr<TChildProcess>(new TChildProcess(pid, pipeFds[0], capture));
}

TChildProcess::TChildProcess(pid_t pid, int outputFd, TConsoleCapture* capture)
    : FPid(pid), FOutputFd(outputFd), FCapture(capture) {
    WatchEnd();
    WatchOutput();
}

TChildProcess::~TChildProcess() {
    FEndNotifier.reset();
    FOutputNotifier.reset();
    if (FPidFd >= 0)
        ::close(FPidFd);
    if (FOutputFd >= 0)
        ::close(FOutputFd);
}

void TChildProcess::WatchEnd() {
    FPidFd = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
    if (FPidFd >= 0) {
        ::fcntl(FPidFd, F_SETFD, FD_CLOEXEC);
        FEndNotifier = std::make_unique<QSocketNotifier>(FPidFd, QSocketNotifier::Read);
        connect(FEndNotifier.get(), &QSocketNotifier::activated, this, &TChildProcess::CheckEnded);
        return;
    }
    FEndPoll = std::make_unique<QTimer>();
    connect(FEndPoll.get(), &QTimer::timeout, this, &TChildProcess::CheckEnded);
    FEndPoll->start(EndPollMSecs);
}

void TChildProcess::WatchOutput() {
    if (FOutputFd < 0)
        return;
    FOutputNotifier = std::make_unique<QSocketNotifier>(FOutputFd, QSocketNotifier::Read);
    connect(FOutputNotifier.get(), &QSocketNotifier::activated, this, [this] {
        if (ReadOnce() == 0)
            FOutputNotifier->setEnabled(false); // every writer has closed the pipe
    });
}

bool TChildProcess::Ended() {
    if (FEnded)
        return true;
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(FPid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != FPid)
        return false;
    FEnded = true;
    FExitCode = ExitCodeOf(status);
    return true;
}

void TChildProcess::CheckEnded() {
    if (!Ended())
        return;
    FEndNotifier.reset();
    FEndPoll.reset();
    // What the program wrote before it ended is in the pipe; its own children may keep the pipe open.
    ReadAvailable();
    FOutputNotifier.reset();
    if (FAbandoned)
        deleteLater();
    else
        emit Finished(FExitCode);
}

void TChildProcess::EndGroup() {
    if (!Ended())
        ::kill(-FPid, SIGKILL);
}

void TChildProcess::StopGroup(int graceMSecs) {
    if (Ended() || FKillTimer)
        return;
    ::kill(-FPid, SIGTERM);
    FKillTimer = std::make_unique<QTimer>();
    FKillTimer->setSingleShot(true);
    connect(FKillTimer.get(), &QTimer::timeout, this, &TChildProcess::EndGroup);
    FKillTimer->start(graceMSecs);
}

// Reading until the pipe is empty could go on for ever while a child left behind keeps writing, so
// only what it holds now is read.
void TChildProcess::ReadAvailable() {
    int available = 0;
    if (FOutputFd < 0 || ::ioctl(FOutputFd, FIONREAD, &available) != 0)
        return;
    for (ssize_t left = available; left > 0;) {
        const ssize_t n = ReadOnce();
        if (n <= 0)
            break;
        left -= n;
    }
}

ssize_t TChildProcess::ReadOnce() {
    static char dropped[1 << 16]; // the output of a process that nobody waits for any more
    const std::span<char> room = FCapture ? FCapture->Room() : std::span<char>(dropped);
    ssize_t n;
    do
        n = ::read(FOutputFd, room.data(), room.size());
    while (n < 0 && errno == EINTR);
    if (n > 0 && FCapture) {
        FCapture->Filled(static_cast<size_t>(n));
        emit OutputRead();
    }
    return n;
}

// An abandoned process reports to no one, even when the news of its end already waits in the event
// loop: a second report would end its run a second time.
void TChildProcess::Abandon(std::unique_ptr<TChildProcess> process) {
    if (!process)
        return;
    TChildProcess* p = process.release();
    p->FAbandoned = true;
    p->FCapture = nullptr;
    if (p->Ended()) {
        p->FEndNotifier.reset();
        p->FEndPoll.reset();
        p->FOutputNotifier.reset();
        p->deleteLater();
        return;
    }
    p->setParent(QCoreApplication::instance());
}

void TChildProcess::ReapInherited() {
    for (const pid_t pid : ChildrenOfThisProcess())
        Abandon(std::unique_ptr<TChildProcess>(new TChildProcess(pid, -1, nullptr)));
}

} // namespace vmc
