#include "vmc_mailapart.h"

#include "vmc_spawnsetup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

std::string EndText(int exitCode) {
    return exitCode > 128 ? "durch das Signal " + std::to_string(exitCode - 128)
                          : "mit dem Exitcode " + std::to_string(exitCode);
}

// The most one answer of the helper may take: a new connection, a whole dialogue and its farewell.
std::chrono::seconds AnswerLimit(const TMailTimeouts& timeouts) {
    return timeouts.Connect + timeouts.Total + timeouts.Quit + HungAfter;
}

} // namespace

// One start of the helper with a pipe to its standard input and one from its standard output; a helper
// still running when this ends is killed.
class THelperRun {
public:
    enum class TReceived { Frame, Garbage, Ended, TimedOut };

    explicit THelperRun(const std::atomic<bool>& abort) : FAbort(abort) {}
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
    // What follows must be done within the limit; after an abort only its grace is left.
    void Await(std::chrono::seconds limit) {
        if (!FAbortSeen)
            FDeadline = TClock::now() + limit;
    }
    // Writes the request framed, unless the helper stops reading, the dialogue is aborted or time runs
    // out.
    void Send(std::string_view request);
    // Reads the next frame of the helper's output.
    TReceived Receive(std::string& frame);
    // The helper's exit code once it has ended, or 128 + SIGKILL once it has been ended at the deadline.
    int End();
    bool Running() const { return FPid > 0; }
    bool Aborted() const { return FAbort; }
    void CloseInput() {
        if (FInput >= 0)
            ::close(FInput);
        FInput = -1;
    }

private:
    // Waits until the descriptor is ready for events; false at the deadline. An abort closes the helper's
    // input, which tells it to end its dialogue, and leaves it a short while for its answer.
    bool WaitFor(int fd, short events);
    bool WriteAll(std::string_view text);
    int Reap(int options);

    TClock::time_point FDeadline = TClock::now();
    const std::atomic<bool>& FAbort;
    bool FAbortSeen = false;
    pid_t FPid = -1;
    int FExitCode = -1;
    int FInput = -1;
    int FOutput = -1;
    std::string FPending; // read from the output, not yet taken as a frame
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
        if (FAbort && !FAbortSeen) {
            FAbortSeen = true;
            CloseInput();
            FDeadline = std::min(FDeadline, TClock::now() + AbortGrace);
        }
        if (FInput < 0 && fd != FOutput)
            return false;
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
    if (FInput >= 0 && WriteAll(FrameHead(request.size())))
        WriteAll(request);
}

THelperRun::TReceived THelperRun::Receive(std::string& frame) {
    char buffer[4096];
    for (;;) {
        if (const size_t end = FPending.find('\n'); end != std::string::npos) {
            const std::optional<size_t> length = FrameLength(std::string_view(FPending).substr(0, end));
            if (!length)
                return TReceived::Garbage;
            if (FPending.size() - end - 1 >= *length) {
                frame = FPending.substr(end + 1, *length);
                FPending.erase(0, end + 1 + *length);
                return TReceived::Frame;
            }
        } else if (FPending.size() > MaxFrameDigits) {
            return TReceived::Garbage;
        }
        if (!WaitFor(FOutput, POLLIN))
            return TReceived::TimedOut;
        const ssize_t n = ::read(FOutput, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return TReceived::Ended;
        if (n > 0)
            FPending.append(buffer, static_cast<size_t>(n));
    }
}

// A helper that has closed its output is about to end: it is looked for at once and then in growing
// steps, since a step of the abort's length would cost every dialogue that much.
int THelperRun::End() {
    std::chrono::milliseconds step{1};
    while (FPid > 0 && TClock::now() < FDeadline) {
        if (Reap(WNOHANG) >= 0)
            return FExitCode;
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds(PollMSecs));
    }
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        Reap(0);
    }
    return FExitCode;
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
    FExitCode = ExitCodeOf(status);
    return FExitCode;
}

namespace {

// Why the helper gave no answer: the abort, time run out, or its end. A helper that still runs is told to
// end and gets a short while for it.
TMailError NoAnswer(THelperRun& helper, THelperRun::TReceived received) {
    if (received == THelperRun::TReceived::Garbage) {
        helper.CloseInput();
        helper.Await(AbortGrace);
    }
    const int exitCode = helper.End();
    if (helper.Aborted())
        return TMailError{MailAbortText};
    if (received == THelperRun::TReceived::TimedOut)
        return TMailError{"Das Mailprogramm antwortet nicht mehr und wurde beendet."};
    return TMailError{"Das Mailprogramm endete " + EndText(exitCode) + " ohne Ergebnis."};
}

// A helper that ended early stopped reading; what it left on its output and its end tell why.
TMailAnswer Exchange(THelperRun& helper, std::string_view request) {
    helper.Send(request);
    std::string frame;
    THelperRun::TReceived received = helper.Receive(frame);
    if (received == THelperRun::TReceived::Frame) {
        try {
            return DecodeAnswer(frame);
        } catch (const std::exception&) {
            received = THelperRun::TReceived::Garbage;
        }
    }
    return {NoAnswer(helper, received), false};
}

// Starts the helper and hands it the dialogue, which holds the plain password: it is overwritten before
// its memory is given back. Nothing when the helper runs.
TMailResult StartDialogue(THelperRun& helper, TMailDialogueKind kind, const TMailConnection& server,
                          const TMailTimeouts& timeouts, bool answered) {
    const std::string program = MailHelperPath();
    if (program.empty())
        return TMailError{std::string("Das Mailprogramm ") + HelperName +
                          " fehlt (gesucht neben dem Programm und in ../libexec)."};
    if (const std::string error = helper.Start(program); !error.empty())
        return TMailError{"Das Mailprogramm " + program + " kann nicht gestartet werden: " + error};
    std::string request = EncodeDialogue(kind, server, timeouts);
    const TWipeAtEnd wipe{request};
    helper.Await(AnswerLimit(timeouts));
    if (answered)
        return Exchange(helper, request).Result;
    helper.Send(request);
    return std::nullopt;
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

TSmtpApart::TSmtpApart(const TMailConnection& server, const TMailTimeouts& timeouts,
                       const std::atomic<bool>& abort)
    : FHelper(std::make_unique<THelperRun>(abort)), FTimeouts(timeouts),
      FEnded(StartDialogue(*FHelper, TMailDialogueKind::Smtp, server, timeouts, false)) {}

// The empty request ends the mails; the helper says goodbye and closes its output as it ends.
TSmtpApart::~TSmtpApart() {
    if (!FHelper->Running())
        return;
    if (!FEnded) {
        FHelper->Await(AnswerLimit(FTimeouts));
        FHelper->Send({});
        std::string rest;
        while (FHelper->Receive(rest) == THelperRun::TReceived::Frame) {
        }
    }
    FHelper->End();
}

TMailResult TSmtpApart::Send(const TOutgoingMail& mail) {
    if (FEnded)
        return FEnded;
    FHelper->Await(AnswerLimit(FTimeouts));
    const TMailAnswer answer = Exchange(*FHelper, EncodeMail(mail));
    if (!answer.GoesOn)
        FEnded = answer.Result ? answer.Result : TMailError{MailAbortText};
    return answer.Result;
}

TMailResult SendSmtpApart(const TMailConnection& server, const TOutgoingMail& mail,
                          const TMailTimeouts& timeouts, const std::atomic<bool>& abort) {
    return TSmtpApart(server, timeouts, abort).Send(mail);
}

TMailResult Pop3LogInApart(const TMailConnection& server, const TMailTimeouts& timeouts,
                           const std::atomic<bool>& abort) {
    THelperRun helper(abort);
    const TMailResult result = StartDialogue(helper, TMailDialogueKind::Pop3LogIn, server, timeouts, true);
    helper.End();
    return result;
}

} // namespace vmc
