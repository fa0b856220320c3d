#include "vmc_jobthread.h"

#include "vmc_clock.h"
#include "vmc_lowpriority.h"
#include "vmc_procscan.h"
#include "vmc_programpath.h"
#include "vmc_screenshot.h"
#include "vmc_shellwords.h"
#include "vmc_spawnsetup.h"

#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

namespace vmc {
namespace {

QString Quoted(const std::string& text) {
    return u'"' + QString::fromStdString(text) + u'"';
}

// A program that names an existing file that may not be executed is a document: it is opened with the
// desktop's default application, which gives no process to wait for.
std::optional<std::string> DocumentPath(const std::string& program) {
    std::error_code ec;
    // Only a path with a slash is tested, so a bare name is no document even if such a file lies
    // in the current folder.
    if (program.find('/') == std::string::npos || !fs::is_regular_file(program, ec) ||
        ::access(program.c_str(), X_OK) == 0)
        return std::nullopt;
    return fs::absolute(program, ec).string();
}

// A start that fails because of the working folder says so rather than blaming the program.
std::optional<std::string> WorkingFolderProblem(const std::string& folder) {
    std::error_code ec;
    if (folder.empty())
        return std::nullopt;
    if (!fs::is_directory(folder, ec))
        return "Arbeitsordner " + Quoted(folder).toStdString() + " nicht gefunden";
    // For a folder, X_OK asks for the right to enter it, not to list it.
    if (::access(folder.c_str(), X_OK) != 0)
        return "Arbeitsordner " + Quoted(folder).toStdString() + " nicht zugänglich";
    return std::nullopt;
}

const char* const DefaultApplicationOpener = "xdg-open";
const char* const UnclosedQuote = ": Anführungszeichen nicht geschlossen";

} // namespace

TDateTime TimeOutMoment(const TScheduledJob& job) {
    // A start at 10:00 with MaxTimeOut 5 and two minutes asleep gives 10:07. FJobThread is
    // dereferenced, so the job must have a run; IsTimedOut asks IsRunning() first.
    return FromMSecs(ToMSecs(job.LastRun()) + int64_t{job.MaxTimeOut} * 60000 +
                     job.FJobThread->AsleepMSecs());
}

bool IsTimedOut(const TScheduledJob& job) {
    return job.MaxTimeOut > 0 && job.IsRunning() && ToMSecs(Now()) > ToMSecs(TimeOutMoment(job));
}

TJobThread::TJobThread(TScheduledJob& job, QObject* parent)
    : QObject(parent), FJob(job), FAsleepAtStart(vmc::AsleepMSecs()) {}

int64_t TJobThread::AsleepMSecs() const {
    // The vmc:: is needed, because the member of the same name hides the free function and would
    // call itself.
    return vmc::AsleepMSecs() - FAsleepAtStart;
}

TJobThread::~TJobThread() {
    if (FProcess)
        TChildProcess::Abandon(std::move(FProcess));
}

void TJobThread::Execute(TRunTrigger trigger) {
    FTrigger = trigger;
    FAsleepAtStart = vmc::AsleepMSecs();
    FFormerLastRun = FJob.LastRun();
    FFormerExitCode = std::exchange(FJob.FExitCode, 0);
    FFormerOutput = std::exchange(FJob.FConsoleOutput, {});
    FFormerRunOutput = std::exchange(FJob.FRunOutput, {});
    FPublished = 0;
    FJob.SetLastRun(Now());
    Start();
    FFormerOutput = {};
    FFormerRunOutput = {};
}

// Every kind of run builds its argument list here: the program field is one path and never split, only
// the parameters are split into words, and the run starts in the working folder when one is given.
void TJobThread::Start() {
    FCapturing = FJob.CaptureOutput;
    if (!FCapturing && FJob.FireAndForget && FJob.FireOnlyOnce &&
        IsAlreadyRunning(FJob.Command, FJob.Directory, FJob.FireOnlyOnceUser, FJob.FireOnlyOnceUserNames)) {
        FJob.FExitCode = ecAlreadyRunning;
        return Finish();
    }
    if (const auto problem = WorkingFolderProblem(FJob.Directory))
        return LaunchFailed(*problem);
    auto arguments = SplitShellWords(FJob.Parameters);
    if (!arguments)
        return LaunchFailed(FJob.Parameters + UnclosedQuote);
    const std::string program = ResolveProgram(FJob.Command, FJob.Directory);
    const auto document = FCapturing ? std::nullopt : DocumentPath(program);
    if (document)
        arguments = std::vector<std::string>{DefaultApplicationOpener, *document};
    else
        arguments->insert(arguments->begin(), program);
    if (FJob.LowPriority) {
        if (const int error = WrapLowPriority(*arguments))
            return LaunchFailed(arguments->front() + ": " + SystemErrorText(error));
    }
    if (!Launch(TLaunch{*arguments, FJob.Directory, FCapturing}))
        return;
    if (document)
        TChildProcess::Abandon(std::move(FProcess)); // the opener's process is not the job's program
    if (!FCapturing && FJob.FireAndForget) {
        FJob.FExitCode = ecNotWaited;
        TChildProcess::Abandon(std::move(FProcess));
    }
    if (!FProcess)
        Finish();
}

bool TJobThread::Launch(const TLaunch& launch) {
    int error = 0;
    FProcess = TChildProcess::Start(launch, launch.CaptureOutput ? &FCapture : nullptr, error);
    if (!FProcess) {
        if ((error == EMFILE || error == ENFILE) && FTrigger != rtRunNow)
            Defer();
        else
            LaunchFailed(launch.Arguments.front() + ": " + SystemErrorText(error));
        return false;
    }
    connect(FProcess.get(), &TChildProcess::Finished, this, &TJobThread::EndWait);
    connect(FProcess.get(), &TChildProcess::OutputRead, this, [this] { Publish(FCapture.Lines()); });
    if (FJob.PreventSleep) {
        FInhibitor = std::make_unique<TSleepInhibitor>(QDBusConnection::systemBus(),
                                                       QString::fromStdString(FJob.Title), nullptr);
        connect(FInhibitor.get(), &TSleepInhibitor::Failed, this, &TJobThread::Warning);
    }
    emit ProcessStarted();
    return true;
}

void TJobThread::LaunchFailed(const std::string& reason) {
    FLaunchError = QString::fromStdString(reason);
    FJob.FExitCode = ecLaunchFailed;
    Finish();
}

// A scheduled start tries again at a later tick; one asked for by hand fails, for nothing would retry it.
// The last run is set back while the job still counts as running, so a one-time job is not suspended.
void TJobThread::Defer() {
    FDeferred = true;
    FJob.SetLastRun(FFormerLastRun);
    FJob.FExitCode = FFormerExitCode;
    FJob.FConsoleOutput = std::move(FFormerOutput);
    FJob.FRunOutput = std::move(FFormerRunOutput);
    FJob.FJobThread = nullptr;
}

void TJobThread::HandleTimeOut() {
    if (FScreenShotPending)
        return; // the time-out is being handled: the picture is on its way
    // Set before the picture is taken: if the process ends by itself meanwhile, EndWait keeps this
    // code instead of the exit code.
    FJob.FExitCode = ecTimedOut;
    TJobMail& mail = FJob.FailureMail;
    if (!FProcess || !FJob.KillProcess || !mail.Enabled || !mail.AttachScreenShot ||
        !mail.FScreenShotFile.empty())
        return EndTimedOut();
    mail.FScreenShotFile = NewScreenShotFileName();
    // Must be set before the call, since done may be called from inside it and clears the flag
    // again.
    FScreenShotPending = true;
    TakeScreenShot(mail.FScreenShotFile, this, [this](const QString& failure) { ScreenShotTaken(failure); });
}

void TJobThread::ScreenShotTaken(const QString& failure) {
    FScreenShotPending = false;
    if (!failure.isEmpty()) {
        // The name was entered before the picture existed, so it is taken back when none came of
        // it.
        FJob.FailureMail.FScreenShotFile.clear();
        emit Warning("Aufgabe \"" + QString::fromStdString(FJob.Title) +
                     "\": Für die Fehlermail konnte kein Bildschirmfoto aufgenommen werden (" + failure +
                     ").");
    }
    EndTimedOut();
}

void TJobThread::EndTimedOut() {
    if (FProcess && FJob.KillProcess) {
        FProcess->EndGroup();
        FJob.FExitCode = ecTimedOutEnded;
    }
    Terminate();
}

void TJobThread::EndForCondition() {
    if (!FProcess || FJob.FExitCode == ecConditionEnded)
        return;
    FJob.FExitCode = ecConditionEnded;
    FProcess->StopGroup(ConditionEndGraceMSecs);
}

void TJobThread::Terminate() {
    if (FProcess)
        EndWait();
}

void TJobThread::EndWait() {
    if (FCapturing)
        FProcess->ReadAvailable();
    if (FJob.FExitCode > ecTimedOut)
        FJob.FExitCode = FProcess->Ended() ? FProcess->ExitCode() : ecStillActive;
    FProcess->disconnect(this);
    TChildProcess::Abandon(std::move(FProcess));
    if (FCapturing) {
        FJob.FConsoleOutput = FCapture.Take();
        Publish(FJob.FConsoleOutput);
    }
    Finish();
}

// A line's time is that of the read that ended it; the last line of a program that did not end it
// takes the moment the run ended.
void TJobThread::Publish(const TConsoleLines& lines) {
    if (lines.Count() <= FPublished)
        return;
    const int64_t now = ToMSecs(Now());
    const std::vector<std::string_view> fresh = lines.TailViews(lines.Count() - FPublished);
    FPublished = lines.Count();
    for (const std::string_view line : fresh)
        FJob.FRunOutput.Add(now, line);
    emit Output(now, fresh);
}

void TJobThread::Finish() {
    FInhibitor.reset();
    FJob.FJobThread = nullptr;
    emit Finished();
}

} // namespace vmc
