#include "vmc_scheduler.h"

#include "vmc_clock.h"
#include "vmc_jobfile.h"
#include "vmc_jobthread.h"
#include "vmc_nextrun.h"
#include "vmc_text.h"

namespace vmc {
namespace {

QString JobText(const TScheduledJob& job) {
    return "Aufgabe \"" + QString::fromStdString(job.Title) + "\"";
}

bool DueNow(const TScheduledJob& job, TDateTime now) {
    const TDateTime next = NextRunTime(job, now);
    return next > 0 && ToMSecs(now) >= ToMSecs(next) && !job.FSuspended;
}

} // namespace

bool RunFailed(int32_t outcome) {
    return outcome == ecTimedOut || outcome == ecTimedOutEnded || outcome == ecLaunchFailed;
}

TScheduler::TScheduler(TJobStorage& storage, QObject* parent)
    : QObject(parent), FStorage(storage), FLog([this] { return FStorage.MaxLogLines; }), FEngine(FLog),
      FMailer(storage, FLog) {
    tiWatchdog.setInterval(1000);
    tiWatchdog.setTimerType(Qt::PreciseTimer);
    connect(&tiWatchdog, &QTimer::timeout, this, &TScheduler::tiWatchdogTimer);
    connect(&FEngine, &TJobEngine::JobDone, this, &TScheduler::WMJobDone);
    FSaveTimer.setSingleShot(true);
    FSaveTimer.setInterval(0);
    connect(&FSaveTimer, &QTimer::timeout, this, &TScheduler::SaveJobFile);
}

TScheduler::~TScheduler() {
    FEngine.RequestEnd();
}

// The program's work begins: mails that an earlier run left in the outbox go out now.
void TScheduler::EnableWatchdog() {
    tiWatchdog.start();
    FMailer.SendLeftovers();
}

void TScheduler::SetSchedulerActive(bool value) {
    if (value == FSchedulerActive)
        return;
    FSchedulerActive = value;
    emit SchedulerActiveChanged(value);
    WriteLog(lkInfo, value ? "Aufgabenplaner aktiviert." : "Aufgabenplaner angehalten.");
}

// Runs do not wait, so all jobs due at this moment start in this one pass, in list order. The count is
// read afresh before each step because a start or a time-out may change the list's jobs.
void TScheduler::tiWatchdogTimer() {
    bool started = false;
    const TDateTime now = Now();
    for (int i = 0; i < FStorage.JobList().Count(); ++i) {
        TScheduledJob& job = *FStorage.JobList().Items(i);
        if (FSchedulerActive && job.Active && !FEngine.EndRequested() && FEngine.MayStart(job) &&
            DueNow(job, now)) {
            FEngine.Run(job);
            started = true;
        }
        if (IsTimedOut(job))
            job.FJobThread->HandleTimeOut();
    }
    if (started)
        emit RefreshJobList();
}

void TScheduler::WMJobDone(quint64 jobId, const QString& launchError) {
    TScheduledJob* job = FEngine.EndRequested() ? nullptr : FStorage.JobList().FindById(jobId);
    if (!job)
        return;
    if (job->Frequency == frStartUp)
        job->FSuspended = true;
    const TStringList lines = SplitLines(job->FConsoleOutput);
    LogOutcome(*job, launchError);
    if (job->Frequency == frOnce)
        job->FSuspended = true;
    for (const std::string& line : lines)
        WriteLog(lkOutput, QString::fromStdString(line));
    const bool failed = RunFailed(job->FExitCode);
    SendStatusMail(*job, !failed, lines);
    emit RefreshJobList();
    SaveJobFile();
    if (failed && FSchedulerActive && job->HaltServerOnError)
        SetSchedulerActive(false);
}

void TScheduler::LogOutcome(const TScheduledJob& job, const QString& launchError) {
    switch (job.FExitCode) {
    case ecTimedOutEnded:
        WriteLog(lkWarning, JobText(job) + " nach max. Wartezeit abgebrochen und Prozess beendet");
        break;
    case ecTimedOut:
        WriteLog(lkWarning, JobText(job) + " nach max. Wartezeit abgebrochen");
        break;
    case ecAlreadyRunning:
        WriteLog(lkInfo, JobText(job) + " wird bereits ausgeführt.");
        break;
    default:
        WriteLog(lkInfo, JobText(job) + " beendet mit Ergebnis " + QString::number(job.FExitCode));
    }
    if (job.FExitCode == ecLaunchFailed)
        WriteLog(lkError, JobText(job) + " konnte nicht gestartet werden: " + launchError);
}

void TScheduler::SendStatusMail(TScheduledJob& job, bool success, const TStringList& consoleLines) {
    FMailer.SendStatusMail(job, success, consoleLines);
}

// A job file that was read only in part is never written over: the jobs after its fault would be lost.
void TScheduler::SaveJobFile() {
    FSaveTimer.stop(); // this save takes any change still waiting along
    if (!FStorage.LoadComplete())
        return;
    try {
        FStorage.Save();
    } catch (const EJobFileError& e) {
        WriteLog(lkError, QString::fromStdString(e.what()));
    }
}

} // namespace vmc
