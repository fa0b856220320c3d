/*
 * Runs one job once: Execute resets the job's results and starts its program, either captured with
 * its output fed into FCapture, or plainly through StartShell. While FProcess is set, the run
 * waits for that process; its Finished signal leads to EndWait, and a time-out gets there through
 * HandleTimeOut and Terminate. Launch errors and runs that wait for nothing skip EndWait, but
 * every ending passes through Finish, which detaches the thread from the job and reports to the
 * engine. The exit code and the suspension must be set before that.
 */
#include "vmc_jobthread.h"

#include "vmc_clock.h"
#include "vmc_jobengine.h"
#include "vmc_procscan.h"
#include "vmc_screenshot.h"
#include "vmc_shellwords.h"

#include <unistd.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace vmc {
namespace {

QString Quoted(const std::string& text) {
    return u'"' + QString::fromStdString(text) + u'"';
}

// A Command naming an existing file that may not be executed is a document: it is opened with the
// desktop's default application, which gives no process to wait for.
std::optional<std::string> DocumentPath(const TScheduledJob& job) {
    fs::path path(job.Command);
    // A bare name without a directory is left to the normal launch. With Command "a.pdf" and
    // Directory "/srv/docs" the path tested is "/srv/docs/a.pdf".
    if (job.Command.find('/') == std::string::npos && job.Directory.empty())
        return std::nullopt;
    if (path.is_relative() && !job.Directory.empty())
        path = fs::path(job.Directory) / path;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ::access(path.c_str(), X_OK) == 0)
        return std::nullopt;
    // Absolute, so that the path does not depend on the directory the opener runs in.
    return fs::absolute(path, ec).string();
}

const char* const DefaultApplicationOpener = "xdg-open";
const char* const UnclosedQuote = "Anführungszeichen nicht geschlossen";

} // namespace

// MaxTimeOut counts minutes, and 0 or less means no limit. With 2, the run is timed out once more
// than 120000 ms have passed since LastRun, not at exactly 120000. The factor is widened to 64
// bits because 40000 minutes already exceed a 32-bit millisecond count.
bool IsTimedOut(const TScheduledJob& job) {
    return job.MaxTimeOut > 0 && job.IsRunning() &&
           ToMSecs(Now()) > ToMSecs(job.LastRun()) + int64_t{job.MaxTimeOut} * 60000;
}

TJobThread::TJobThread(TScheduledJob& job, TJobEngine& engine)
    : TvmCronThread(engine.EventLog(), &engine), FJob(job), FEngine(engine) {}

TJobThread::~TJobThread() {
    if (FProcess)
        TChildProcess::Abandon(std::move(FProcess));
}

void TJobThread::Execute() {
    FJob.FExitCode = 0;
    FJob.FConsoleOutput.clear();
    if (!FEngine.EndRequested())
        Log(lkInfo, "Aufgabe " + Quoted(FJob.Title) + " gestartet.");
    FJob.SetLastRun(Now());
    if (FJob.CaptureOutput)
        StartCaptured();
    else
        StartShell();
}

void TJobThread::StartCaptured() {
    // Command and parameters are split as one line, so Command may itself carry arguments: "ls -l"
    // with "/tmp" gives three words. StartShell instead passes Command as a single word, spaces
    // included.
    const std::string commandLine = FJob.Command + ' ' + FJob.Parameters;
    const auto words = SplitShellWords(commandLine);
    if (!words)
        return LaunchFailed(commandLine, UnclosedQuote);
    FCapturing = true;
    Launch(TLaunch{*words, {}, true});
}

void TJobThread::StartShell() {
    if (FJob.FireAndForget && FJob.FireOnlyOnce &&
        IsAlreadyRunning(FJob.Command, FJob.Directory, FJob.FireOnlyOnceUser, FJob.FireOnlyOnceUserNames)) {
        FJob.FExitCode = ecAlreadyRunning;
        return Finish();
    }
    auto arguments = SplitShellWords(FJob.Parameters);
    if (!arguments)
        return LaunchFailed(FJob.Parameters, UnclosedQuote);
    const auto document = DocumentPath(FJob);
    // The job's parameters are dropped for a document; the opener gets the path alone.
    if (document)
        arguments = std::vector<std::string>{DefaultApplicationOpener, *document};
    else
        arguments->insert(arguments->begin(), FJob.Command);
    if (!Launch(TLaunch{*arguments, FJob.Directory, false}))
        return;
    if (document)
        TChildProcess::Abandon(std::move(FProcess)); // the opener's process is not the job's program
    if (FJob.FireAndForget) {
        FJob.FExitCode = ecNotWaited;
        TChildProcess::Abandon(std::move(FProcess));
    }
    // An empty FProcess means that nothing is left to wait for, so the run ends here. Otherwise
    // EndWait finishes it later.
    if (!FProcess)
        Finish();
}

bool TJobThread::Launch(const TLaunch& launch) {
    std::string error;
    TChildProcess::TOutputSink sink;
    if (launch.CaptureOutput)
        sink = [this](const char* data, size_t size) { FCapture.Feed(data, size); };
    FProcess = TChildProcess::Start(launch, std::move(sink), error);
    if (!FProcess) {
        LaunchFailed(launch.Arguments.empty() ? std::string() : launch.Arguments.front(), error);
        return false;
    }
    connect(FProcess.get(), &TChildProcess::Finished, this, &TJobThread::EndWait);
    return true;
}

// Ends the run, so callers must return right after it. It serves both an unclosed quote, found
// before any process exists, and a failed start.
void TJobThread::LaunchFailed(const std::string& program, const std::string& reason) {
    FLaunchError = QString::fromStdString(program + ": " + reason);
    FJob.FExitCode = ecLaunchFailed;
    if (FJob.DeactivateOnError)
        FJob.FSuspended = true;
    Finish();
}

void TJobThread::HandleTimeOut() {
    FJob.FExitCode = ecTimedOut;
    if (FProcess && FJob.KillProcess) {
        // The picture is taken before the process group is ended, while the program can still be
        // seen on the screen.
        TakeScreenShot();
        FProcess->EndGroup();
        FJob.FExitCode = ecTimedOutEnded;
    }
    if (FJob.DeactivateOnError)
        FJob.FSuspended = true;
    Terminate();
}

void TJobThread::TakeScreenShot() {
    TJobMail& mail = FJob.FailureMail;
    // A file name already set is kept, so an earlier picture is not replaced. After a failed
    // capture the name is cleared again, so that the mail does not refer to a missing picture.
    if (!mail.Enabled || !mail.AttachScreenShot || !mail.FScreenShotFile.empty())
        return;
    mail.FScreenShotFile = NewScreenShotFileName();
    if (!CaptureScreen(mail.FScreenShotFile))
        mail.FScreenShotFile.clear();
}

void TJobThread::Terminate() {
    TvmCronThread::Terminate();
    if (FProcess)
        EndWait();
}

void TJobThread::EndWait() {
    // Fetches output still waiting in the pipe before the process is let go; without it the last
    // lines could be missing from FConsoleOutput.
    if (FCapturing)
        FProcess->ReadAvailable();
    // The ecTimedOut set by HandleTimeOut stays as it is; only codes above it give way to the
    // process's own result.
    if (FJob.FExitCode > ecTimedOut)
        FJob.FExitCode = FProcess->Ended() ? FProcess->ExitCode() : ecStillActive;
    // A later Finished signal would otherwise call EndWait again with no process left.
    FProcess->disconnect(this);
    TChildProcess::Abandon(std::move(FProcess));
    if (FCapturing)
        FJob.FConsoleOutput = FCapture.Take();
    Finish();
}

void TJobThread::Finish() {
    FJob.FJobThread = nullptr;
    FEngine.RunFinished(*this);
}

} // namespace vmc
