#include "vmc_scheduler.h"

#include "vmc_clock.h"
#include "vmc_jobevents.h"
#include "vmc_jobfile.h"
#include "vmc_jobthread.h"
#include "vmc_retryplan.h"
#include "vmc_runentry.h"
#include "vmc_statusmail.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace vmc {
namespace {

// Ticks come this long after each full second of the wall clock, so that a job due on a whole second
// starts a few milliseconds after it rather than at a moment up to a second later.
constexpr int64_t TickDelayMSecs = 5;

// A save that would end closer than this to the next tick, or a completion that comes this close to it,
// waits until that tick is over.
constexpr int64_t TickMarginMSecs = 10;

int64_t Earlier(int64_t a, int64_t b) {
    return a == 0 || (b != 0 && b < a) ? b : a;
}

} // namespace

QString JobText(const TScheduledJob& job) {
    return "Aufgabe \"" + QString::fromStdString(job.Title) + "\"";
}

TScheduler::TScheduler(TJobStorage& storage, QObject* parent)
    : QObject(parent), FStorage(storage), FLog([this] { return FStorage.MaxLogLines; }), FEngine(FLog),
      FMailer(storage, FLog), FHistory(storage, FLog), FCatchUps(storage), FOverdue(FHistory),
      tiWatchdog(this) {
    tiWatchdog.setObjectName("tiWatchdog");
    tiWatchdog.setSingleShot(true);
    tiWatchdog.setTimerType(Qt::PreciseTimer);
    connect(&tiWatchdog, &QTimer::timeout, this, &TScheduler::tiWatchdogTimer);
    connect(&FEngine, &TJobEngine::JobDone, this, &TScheduler::WMJobDone);
    connect(&FEngine, &TJobEngine::ProcessStarted, this, &TScheduler::RecordStart);
    FSaveTimer.setSingleShot(true);
    FSaveTimer.setInterval(0);
    connect(&FSaveTimer, &QTimer::timeout, this, &TScheduler::SaveJobFile);
    connect(&FSaver, &TJobFileSaver::Idle, this, [this] {
        if (FSaveWaiting)
            SaveJobFile();
    });
    // The heap is trimmed once the runs' ends and the saves after them have come to rest.
    connect(&FSaver, &TJobFileSaver::Idle, &FTrim, &TQuietTrim::Busy);
    connect(this, &TScheduler::RunReported, &FTrim, &TQuietTrim::Busy);
    connect(&FSaver, &TJobFileSaver::SaveFailed, this,
            [this](const QString& text) { WriteLog(lkError, text); });
    connect(&FMailer, &TStatusMailer::MailFinished, this, &TScheduler::MailFinished);
    // Queued: the wake-up's tick runs on its own pass of the event loop, never inside another one.
    connect(&FWake, &TWakeWatcher::Woken, this, &TScheduler::tiWatchdogTimer, Qt::QueuedConnection);
    connect(&FNetwork, &TNetworkWatcher::Connected, this,
            [this] { FollowEvent(ekNetwork, NetworkEventText); });
    connect(&FSession, &TSessionWatcher::Unlocked, this, [this] { FollowEvent(ekLogOn, UnlockEventText); });
    // A run waiting for its conditions, or for the services' first answers, starts as soon as they hold,
    // not at the next full second; a change nobody waits for brings no tick.
    connect(&FConditions, &TConditionWatcher::Changed, this, [this] {
        EndRunsOnBattery();
        if (FConditionsAwaited)
            QMetaObject::invokeMethod(this, &TScheduler::tiWatchdogTimer, Qt::QueuedConnection);
    });
    connect(&FPasswords, &TPasswordKeeper::LogEntry, this, &TScheduler::WriteLog);
    connect(&FPasswords, &TPasswordKeeper::KeepDone, this, [this](bool moved) {
        if (moved)
            SaveSoon();
    });
}

TScheduler::~TScheduler() {
    RequestEnd();
}

void TScheduler::RequestEnd() {
    FEngine.RequestEnd();
    FLog.Flush();
    FSaver.Wait();
}

// The run's row goes into the history as its program starts and stays open until the run's end completes
// it: a program that dies meanwhile leaves a row that says the run began, and when.
void TScheduler::RecordStart(const QString& jobId) {
    const TScheduledJob* job = FStorage.JobList().FindById(jobId.toStdString());
    if (job && job->FJobThread)
        FHistory.RecordStart(StartedRunRecordOf(*job, job->FJobThread->Trigger()));
}

void TScheduler::OpenHistoryAfterEarlierRuns(const std::string& path) {
    FAwaitingHistory = true;
    connect(&FHistory, &TRunHistory::LastRunsLoaded, this, &TScheduler::TakeLastRunsFromHistory);
    connect(&FHistory, &TRunHistory::LastRunsUnavailable, this, &TScheduler::ReleaseStarts);
    FHistory.Open(path, TRunHistory::TOpenRows::CloseAsInterrupted);
}

// The job file is saved after a run's end; a program that died between the start and that save left the
// run only in the history.
void TScheduler::TakeLastRunsFromHistory() {
    bool taken = false;
    for (int i = 0; i < FStorage.JobList().Count(); ++i) {
        TScheduledJob& job = *FStorage.JobList().Items(i);
        const TRunRecord* last = FHistory.LastRun(QString::fromStdString(job.Id()));
        if (last && !job.IsRunning() && last->FStartUtc > UtcOf(job.LastRun())) {
            job.SetLastRun(LocalOf(last->FStartUtc));
            taken = true;
        }
    }
    if (taken) {
        emit RefreshJobList();
        SaveSoon();
    }
    ReleaseStarts();
}

// The jobs that came due meanwhile start at once.
void TScheduler::ReleaseStarts() {
    if (std::exchange(FAwaitingHistory, false) && FWatchdogEnabled)
        tiWatchdog.start(0);
}

void TScheduler::EnableWatchdog() {
    FWatchdogEnabled = true;
    FWake.Listen(QDBusConnection::systemBus());
    FNetwork.Listen(QDBusConnection::systemBus());
    FSession.Listen(QDBusConnection::systemBus(), qEnvironmentVariable("XDG_SESSION_ID"));
    FollowEvent(ekLogOn, LogOnEventText);
    FConditions.Listen(QDBusConnection::systemBus());
    ArmWatchdog(0);
}

// Only a job file that will be saved again may lose its passwords to the Secret Service.
void TScheduler::KeepPasswords(const std::string& formerRef) {
    if (FStorage.LoadComplete() && !FKeepJobFile)
        FPasswords.Keep(FStorage, formerRef);
}

// The next tick comes just after the next full second, or earlier at the moment a job comes due.
void TScheduler::ArmWatchdog(int64_t earliestDue) {
    int64_t wait = 1000 - QDateTime::currentMSecsSinceEpoch() % 1000 + TickDelayMSecs;
    if (earliestDue > 0)
        wait = std::clamp<int64_t>(earliestDue - ToMSecs(Now()), 0, wait);
    tiWatchdog.start(static_cast<int>(wait));
}

void TScheduler::SetSchedulerActive(bool value) {
    if (value == FSchedulerActive)
        return;
    FSchedulerActive = value;
    emit SchedulerActiveChanged(value);
    WriteLog(lkInfo, value ? "Aufgabenplaner aktiviert." : "Aufgabenplaner angehalten.");
}

// Runs do not wait, so all jobs due at this moment start in this one pass, in list order, and all of them
// before anything else: their start lines, the time-outs (a time-out may take a screenshot first) and
// the completions that came meanwhile. A job that came due while the pass started the others starts in
// it too: it would otherwise wait for a pass of its own, and each start after it for the one before. The
// count is read afresh before each step because a start or a time-out may change the list's jobs.
void TScheduler::tiWatchdogTimer() {
    const TDateTime now = Now();
    FWake.NoteTick(ToMSecs(now));
    int64_t earliestDue = 0; // the first moment after now at which a job that may start comes due
    bool started = false;
    FConditionsAwaited = false;
    {
        const TJobEngine::TStartBatch batch(FEngine);
        for (TDateTime moment = now;; moment = Now()) {
            earliestDue = 0;
            started = StartDueJobs(moment, earliestDue) || started;
            if (earliestDue == 0 || earliestDue > ToMSecs(Now()))
                break;
        }
    }
    WatchWaitingFolders();
    for (int i = 0; i < FStorage.JobList().Count(); ++i) {
        TScheduledJob& job = *FStorage.JobList().Items(i);
        if (IsTimedOut(job))
            job.FJobThread->HandleTimeOut();
    }
    for (const TScheduledJob* job : FOverdue.Check(FStorage.JobList(), now))
        ReportOverdue(*job);
    if (started)
        emit RefreshJobList();
    if (FWatchdogEnabled)
        ArmWatchdog(earliestDue);
    if (!FHeldCompletions.empty())
        QMetaObject::invokeMethod(this, &TScheduler::HandleHeldCompletions, Qt::QueuedConnection);
}

bool TScheduler::StartDueJobs(TDateTime now, int64_t& earliestDue) {
    bool started = false;
    for (int i = 0; i < FStorage.JobList().Count(); ++i) {
        TScheduledJob& job = *FStorage.JobList().Items(i);
        if (!FSchedulerActive || FAwaitingHistory || !job.Active || job.FSuspended ||
            FEngine.EndRequested() || !FEngine.MayStart(job) || FWake.Sleeping())
            continue;
        if (StartIfDue(job, now, earliestDue))
            started = true;
    }
    return started;
}

// A job that missed a moment makes its run up now, after a line that says what it missed, but only a
// spacing after the run made up before; regular runs start on time whatever waits.
bool TScheduler::StartIfDue(TScheduledJob& job, TDateTime now, int64_t& earliestDue) {
    const TNextRun next = NextRun(job, now, &FConditions);
    if (next.Reason == nrNever) {
        EndWait(job, now, false);
        return false;
    }
    if (next.Reason == nrEvent && job.FEventPending.empty())
        return false; // nothing has happened yet that the job follows
    if (const int64_t due = ToMSecs(next.Time); due > ToMSecs(now)) {
        EndWait(job, now, false);
        earliestDue = Earlier(earliestDue, due);
        return false;
    }
    if (HasConditions(job)) {
        if (FConditions.Pending()) {
            FConditionsAwaited = true; // the services' first answers bring a tick of their own
            return false;
        }
        NoteUnansweredServices(job);
    }
    switch (next.Reason) {
    case nrWaiting:
        FConditionsAwaited = true;
        earliestDue = Earlier(earliestDue, Wait(job, next, now));
        return false;
    case nrRetry:
        EndWait(job, now, true);
        return FEngine.Run(job, rtRetry);
    case nrEvent:
        if (!StartPendingEvent(job))
            return false;
        EndWait(job, now, true);
        return true;
    case nrCatchUp:
        if (!FCatchUps.MayStart(now)) {
            earliestDue = Earlier(earliestDue, FCatchUps.NextStartMSecs());
            return false;
        }
        EndWait(job, now, true);
        if (!FEngine.Run(job, rtCatchUp, CatchUpText(job, next.Missed)))
            return false;
        FCatchUps.Started(now);
        return true;
    default:
        EndWait(job, now, true);
        return FEngine.Run(job, job.Frequency == frStartUp ? rtStartUp : rtTick);
    }
}

// A completion that comes just before a tick would make the jobs due then start late; it waits until the
// tick has started them. Completions keep their order: none overtakes one that waits.
void TScheduler::WMJobDone(const QString& jobId, const QString& launchError, TRunTrigger trigger) {
    if (!FHeldCompletions.empty() || (tiWatchdog.isActive() && tiWatchdog.remainingTime() <= TickMarginMSecs))
        FHeldCompletions.push_back({jobId, launchError, trigger});
    else
        HandleCompletion(jobId, launchError, trigger);
}

// A job whose completion waited may have come due meanwhile: a pass right after looks again, so it does
// not wait for the next full second.
void TScheduler::HandleHeldCompletions() {
    if (FHeldCompletions.empty())
        return; // two passes asked, the first has handled them
    for (const THeldCompletion& c : std::exchange(FHeldCompletions, {}))
        HandleCompletion(c.JobId, c.LaunchError, c.Trigger);
    if (FWatchdogEnabled)
        tiWatchdog.start(0);
}

// The log takes a long output in slices between ticks; whatever is logged meanwhile, by this completion
// or by anything else, comes after it. The run counts as handled, and its job may start again, once all
// of its lines are in the log.
void TScheduler::HandleCompletion(const QString& jobId, const QString& launchError, TRunTrigger trigger) {
    TScheduledJob* job = FEngine.EndRequested() ? nullptr : FStorage.JobList().FindById(jobId.toStdString());
    if (!job) {
        FEngine.CompletionHandled(jobId);
        return;
    }
    const TDateTime end = Now();
    TConsoleLines lines = std::exchange(job->FConsoleOutput, {});
    const TConsoleExcerpt mailLines = MailExcerpt(lines);
    const TRunOutcome outcome = TRunOutcome::Of(*job);
    LogOutcome(*job, outcome, launchError);
    FLog.WriteOutput(std::move(lines));
    if (trigger == rtRunNow)
        EndSeries(*job); // a run the user asked for stands on its own
    TRunRecord run = RunRecordOf(*job, trigger, end, mailLines);
    job->FRunOutput = {}; // the row has it now
    const bool reported = ReportRun(*job, outcome, mailLines, run);
    // A start-up or one-time job is not run again, unless a repetition is still to come.
    if ((job->Frequency == frStartUp || job->Frequency == frOnce) && job->FRetryDue == 0)
        job->FSuspended = true;
    // A failed run that will be repeated has not ended yet for the jobs that follow it.
    if (job->FRetryDue == 0)
        FollowChains(*job, outcome, end);
    FHistory.Record(run);
    emit RunEnded(run);
    if (reported)
        emit FailureReported(run);
    emit RefreshJobList();
    SaveSoon();
    if (reported && FSchedulerActive && job->HaltServerOnError)
        SetSchedulerActive(false);
    FLog.WhenWritten([this, jobId] {
        FEngine.CompletionHandled(jobId);
        emit RunReported(jobId);
    });
}

void TScheduler::LogOutcome(const TScheduledJob& job, const TRunOutcome& outcome,
                            const QString& launchError) {
    WriteLog(outcome.Rules().CompletionKind, JobText(job) + outcome.CompletionTail());
    if (outcome.Kind() == okLaunchFailed)
        WriteLog(lkError, JobText(job) + " konnte nicht gestartet werden: " + launchError);
}

QString TScheduler::SendStatusMail(TScheduledJob& job, const TRunOutcome& outcome,
                                   const TConsoleExcerpt& console) {
    const bool success = outcome.Rules().Mail == omSuccessMail;
    const std::optional<uint64_t> mail = FMailer.SendStatusMail(job, success, console);
    if (!mail)
        return MailNotAskedText();
    if (*mail == 0)
        return MailNotQueuedText();
    FMailRuns.insert(*mail, {QString::fromStdString(job.Id()), UtcOf(job.LastRun())});
    return MailQueuedText();
}

// Only the first attempt of a mail counts; the retries of a kept mail carry ids of their own.
void TScheduler::MailFinished(const TMailAttempt& attempt) {
    const auto run = FMailRuns.constFind(attempt.Order);
    if (run == FMailRuns.constEnd())
        return;
    FHistory.SetMail(run->first, run->second, MailAttemptText(attempt));
    FMailRuns.erase(run);
}

void TScheduler::SaveSoon() {
    if (!FSaveTimer.isActive())
        FSaveTimer.start(0);
}

void TScheduler::FinishSaves() {
    FSaver.Wait();
    if (FSaveTimer.isActive() || FSaveWaiting)
        HandOverJobFile();
    FSaver.Wait();
}

// With ten thousand jobs a document takes tens of milliseconds to make. While the disk is still busy with
// the last one, the next is made only when it is free, and then holds every change made meanwhile; and it
// is not made just before a tick, which it would make late, but right after it.
void TScheduler::SaveJobFile() {
    if (FSaver.Busy()) {
        FSaveWaiting = true;
        return;
    }
    const int untilTick = tiWatchdog.isActive() ? tiWatchdog.remainingTime() : -1;
    if (!FSavePostponed && untilTick >= 0 && untilTick < FDocumentMSecs + TickMarginMSecs) {
        FSavePostponed = true;
        FSaveTimer.start(untilTick + 1);
        return;
    }
    HandOverJobFile();
}

// A job file that was read only in part is never written over: the jobs after its fault would be lost.
void TScheduler::HandOverJobFile() {
    FSaveTimer.stop();
    FSaveWaiting = false;
    FSavePostponed = false;
    if (!FStorage.LoadComplete() || FKeepJobFile)
        return;
    QElapsedTimer made;
    made.start();
    std::string document = WriteJobDocument(FStorage);
    FDocumentMSecs = made.elapsed();
    FSaver.Save(FStorage.FileName(), std::move(document));
}

} // namespace vmc
