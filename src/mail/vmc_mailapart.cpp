#include "vmc_mailapart.h"

#include "vmc_spawnsetup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace vmc {
namespace {

constexpr const char* HelperName = "velmorcron-mail";
// Beyond its own time-outs the helper gets this long before it counts as hung.
constexpr std::chrono::seconds HungAfter{30};
// How often an abort is looked for.
constexpr int PollMSecs = 100;
// An aborted helper answers within about a second, as its dialogue looks for the abort that often.
constexpr std::chrono::seconds AbortGrace{3};

// Made on first use, since a test program sets it while its globals are being made.
struct THelperOverride {
    std::mutex Mutex;
    std::string Path;
};

THelperOverride& HelperOverride() {
    static THelperOverride helper;
    return helper;
}

using TClock = std::chrono::steady_clock;

// A reader that died would end the whole program with SIGPIPE on the next write; the signal goes to the
// writing thread, so this thread holds it back while it writes and drops it afterwards.
class TPipeSignalHeld {
public:
    TPipeSignalHeld() {
        sigemptyset(&FPipe);
        sigaddset(&FPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &FPipe, &FBefore);
    }
    ~TPipeSignalHeld() {
        const timespec now{0, 0};
        while (sigtimedwait(&FPipe, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
    }
    TPipeSignalHeld(const TPipeSignalHeld&) = delete;
    TPipeSignalHeld& operator=(const TPipeSignalHeld&) = delete;

private:
    sigset_t FPipe;
    sigset_t FBefore;
};

// One start of the helper with a pipe to its standard input and one from its standard output; a helper
// still running when this ends is killed.
class THelperRun {
public:
    THelperRun(const TMailTimeouts& timeouts, const std::atomic<bool>& abort)
        : FDeadline(TClock::now() + timeouts.Connect + timeouts.Total + timeouts.Quit + HungAfter),
          FAbort(abort) {}
    ~THelperRun() {
        CloseInput();
        if (FOutput >= 0)
            ::close(FOutput);
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            Reap(0);
        }
    }
    THelperRun(const THelperRun&) = delete;
    THelperRun& operator=(const THelperRun&) = delete;

    // The error text, empty once the helper runs.
    std::string Start(const std::string& program);
    // Writes the request with its length before it, unless the helper stops reading, the dialogue is
    // aborted or time runs out.
    void Send(std::string_view request);
    // Reads up to the end of the helper's output; false when time ran out.
    bool Receive(std::string& answer);
    // The helper's exit code once it has ended, or 128 + SIGKILL once it has been ended at the deadline.
    int End();
    bool Aborted() const { return FAbort; }

private:
    // Waits until the descriptor is ready for events; false at the deadline. An abort closes the helper's
    // input, which tells it to end its dialogue, and leaves it a short while for its answer.
    bool WaitFor(int fd, short events);
    bool WriteAll(std::string_view text);
    int Reap(int options);
    void CloseInput() {
        if (FInput >= 0)
            ::close(FInput);
        FInput = -1;
    }

    TClock::time_point FDeadline;
    const std::atomic<bool>& FAbort;
    pid_t FPid = -1;
    int FInput = -1;
    int FOutput = -1;
};

std::string THelperRun::Start(const std::string& program) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return SystemErrorText(errno);
    if (::pipe2(output, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(input[0]);
        ::close(input[1]);
        return SystemErrorText(error);
    }
    TSpawnSetup setup;
    setup.InputFrom(input[0]);
    setup.OutputTo(output[1], false);
    const int error = setup.Spawn({program}, FPid);
    ::close(input[0]);
    ::close(output[1]);
    FInput = input[1];
    FOutput = output[0];
    ::fcntl(FInput, F_SETFL, O_NONBLOCK);
    ::fcntl(FOutput, F_SETFL, O_NONBLOCK);
    if (error != 0)
        FPid = -1;
    return error != 0 ? SystemErrorText(error) : std::string();
}

bool THelperRun::WaitFor(int fd, short events) {
    pollfd watched{fd, events, 0};
    for (;;) {
        if (FAbort && FInput >= 0) {
            CloseInput();
            FDeadline = std::min(FDeadline, TClock::now() + AbortGrace);
            if (fd != FOutput)
                return false;
        }
        if (TClock::now() >= FDeadline)
            return false;
        const int ready = ::poll(&watched, 1, PollMSecs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool THelperRun::WriteAll(std::string_view text) {
    while (!text.empty()) {
        if (!WaitFor(FInput, POLLOUT))
            return false;
        const ssize_t n = ::write(FInput, text.data(), text.size());
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void THelperRun::Send(std::string_view request) {
    const TPipeSignalHeld held;
    if (WriteAll(std::to_string(request.size()) + "\n"))
        WriteAll(request);
}

bool THelperRun::Receive(std::string& answer) {
    char buffer[4096];
    for (;;) {
        if (!WaitFor(FOutput, POLLIN))
            return false;
        const ssize_t n = ::read(FOutput, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
        if (n > 0)
            answer.append(buffer, static_cast<size_t>(n));
    }
}

// A helper that closed its output is about to end: its end is waited for on a process descriptor, which
// wakes the wait at once instead of at the next of the polls 100 ms apart.
int THelperRun::End() {
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
    int exitCode = -1;
    while ((exitCode = Reap(WNOHANG)) < 0 && TClock::now() < FDeadline) {
        pollfd watched{ended, POLLIN, 0};
        if (ended < 0 || ::poll(&watched, 1, PollMSecs) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(PollMSecs));
    }
    if (ended >= 0)
        ::close(ended);
    if (exitCode >= 0)
        return exitCode;
    ::kill(FPid, SIGKILL);
    return Reap(0);
}

// The exit code, or -1 while the helper still runs.
int THelperRun::Reap(int options) {
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(FPid, &status, options)) < 0 && errno == EINTR) {
    }
    if (reaped == 0)
        return -1;
    FPid = -1;
    return ExitCodeOf(status);
}

std::string EndText(int exitCode) {
    return exitCode > 128 ? "durch das Signal " + std::to_string(exitCode - 128)
                          : "mit dem Exitcode " + std::to_string(exitCode);
}

// The request holds the plain password; it is overwritten before its memory is given back.
TMailResult HoldApart(std::string request, const TMailTimeouts& timeouts, const std::atomic<bool>& abort) {
    const TWipeAtEnd wipe{request};
    const std::string program = MailHelperPath();
    if (program.empty())
        return TMailError{std::string("Das Mailprogramm ") + HelperName +
                          " fehlt (gesucht neben dem Programm und in ../libexec)."};
    THelperRun helper(timeouts, abort);
    if (const std::string error = helper.Start(program); !error.empty())
        return TMailError{"Das Mailprogramm " + program + " kann nicht gestartet werden: " + error};
    std::string answer;
    // A helper that ended early stopped reading; what it left on its output and its end tell why.
    helper.Send(request);
    const bool ended = helper.Receive(answer);
    const int exitCode = helper.End();
    try {
        return DecodeResult(answer);
    } catch (const std::exception&) {
        if (helper.Aborted())
            return TMailError{MailAbortText};
        if (!ended)
            return TMailError{"Das Mailprogramm antwortet nicht mehr und wurde beendet."};
        return TMailError{"Das Mailprogramm endete " + EndText(exitCode) + " ohne Ergebnis."};
    }
}

} // namespace

std::string MailHelperPath() {
    {
        std::lock_guard lock(HelperOverride().Mutex);
        if (!HelperOverride().Path.empty())
            return HelperOverride().Path;
    }
    std::error_code error;
    const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (const fs::path& candidate : {folder / HelperName, folder.parent_path() / "libexec" / HelperName})
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    return {};
}

void SetMailHelperForTests(std::string path) {
    std::lock_guard lock(HelperOverride().Mutex);
    HelperOverride().Path = std::move(path);
}

TMailResult SendSmtpApart(const TMailConnection& server, const TOutgoingMail& mail,
                          const TMailTimeouts& timeouts, const std::atomic<bool>& abort) {
    return HoldApart(EncodeDialogue(TMailDialogueKind::Smtp, server, timeouts, &mail), timeouts, abort);
}

TMailResult Pop3LogInApart(const TMailConnection& server, const TMailTimeouts& timeouts,
                           const std::atomic<bool>& abort) {
    return HoldApart(EncodeDialogue(TMailDialogueKind::Pop3LogIn, server, timeouts, nullptr), timeouts,
                     abort);
}

} // namespace vmc
