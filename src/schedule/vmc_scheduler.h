// The scheduler without a window: the one-second tick that starts due jobs and supervises time-outs, the
// switch, the handling of a finished run, the status mail and the event log. The main window owns one and
// shows its state.
#pragma once

#include "vmc_catchup.h"
#include "vmc_conditionwatch.h"
#include "vmc_eventlog.h"
#include "vmc_jobengine.h"
#include "vmc_jobfilesaver.h"
#include "vmc_jobs.h"
#include "vmc_networkwatch.h"
#include "vmc_nextrunplan.h"
#include "vmc_overduewatch.h"
#include "vmc_passwordkeeper.h"
#include "vmc_quiettrim.h"
#include "vmc_runhistory.h"
#include "vmc_runoutcome.h"
#include "vmc_sessionwatch.h"
#include "vmc_statusmailer.h"
#include "vmc_wakewatch.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <vector>

namespace vmc {

// "Aufgabe "<Titel>"": how the log names a job.
QString JobText(const TScheduledJob& job);

class TScheduler : public QObject {
    Q_OBJECT
public:
    explicit TScheduler(TJobStorage& storage, QObject* parent = nullptr);
    // Runs still under way are given up: their processes keep running. Saves under way are finished.
    ~TScheduler() override;

    TEventLog& EventLog() { return FLog; }
    const TEventLog& EventLog() const { return FLog; }
    TJobEngine& Engine() { return FEngine; }
    TStatusMailer& Mailer() { return FMailer; }
    // Every run handled is recorded there; without Open it keeps only the last results.
    TRunHistory& History() { return FHistory; }
    const TRunHistory& History() const { return FHistory; }

    // Opens the history as the copy that holds the one-copy lock: the rows of runs that were under way when
    // the program that ran them ended are closed as interrupted, and a job whose last run the history knows
    // to be later than the job file does takes it from there, so that the run is not started twice. No job
    // starts until the history has answered or said it cannot.
    void OpenHistoryAfterEarlierRuns(const std::string& path);

    // Notices sleeps and wake-ups; listens on the system bus once the ticks have started.
    TWakeWatcher& WakeWatcher() { return FWake; }
    // Notices network connections for the jobs that wait for one; listens on the system bus once the ticks
    // have started.
    TNetworkWatcher& NetworkWatcher() { return FNetwork; }
    // Notices that the program's session is unlocked; listens on the system bus once the ticks have
    // started, which also counts as the log-on.
    TSessionWatcher& SessionWatcher() { return FSession; }
    // What the jobs' conditions find; follows the services on the system bus once the ticks have started.
    TConditionWatcher& Conditions() { return FConditions; }

    // Starts the ticks, one just after each full second of the wall clock, one at the moment a job
    // comes due between them and one right after the computer wakes up; they never stop again.
    void EnableWatchdog();
    bool SchedulerActive() const { return FSchedulerActive; }
    void SetSchedulerActive(bool value);

    // One pass over the job list, as each timer event makes it.
    void tiWatchdogTimer();
    // The handling of a finished run of the job with this id, now or right after the tick that is about to
    // come.
    void WMJobDone(const QString& jobId, const QString& launchError, TRunTrigger trigger);
    // What became of the mail, as the history keeps it.
    QString SendStatusMail(TScheduledJob& job, const TRunOutcome& outcome, const TConsoleExcerpt& console);
    void WriteLog(TLogKind kind, const QString& text) { FLog.WriteLog(kind, text); }
    // A change the user made to the jobs or the settings goes to the job file at the next pass of the
    // event loop, so that a crash or a power loss cannot take it; changes made together share one save.
    void SaveSoon();
    // Returns once the job file holds every change saved so far, a change still waiting for its save
    // included; a failure is in the event log then. Whoever ends the program or reads the file calls it.
    void FinishSaves();

    // The moment the job became overdue, 0 when it is not.
    TDateTime OverdueSince(const TScheduledJob& job) const { return FOverdue.OverdueSince(job); }

    // Runs are made and reported, but the job file stays as it is: a run asked for from the command line
    // leaves the scheduler's last runs alone.
    void KeepJobFile() { FKeepJobFile = true; }

    // Mail passwords scrambled in the job file go into the desktop's Secret Service where one answers,
    // replacing the entries under formerRef, and the job file is saved again with only the reference.
    // Called by the long-running modes at their start and after the passwords were changed.
    void KeepPasswords(const std::string& formerRef = {});

    // The end of the program: nothing starts any more, no completion is handled, processes stay; what
    // waits for the log is written now.
    void RequestEnd();

signals:
    void SchedulerActiveChanged(bool active);
    // The job list's rows and the job commands need to be shown afresh.
    void RefreshJobList();
    // The completion of the job's run has been handled to its end: every entry it made is in the log.
    void RunReported(const QString& jobId);
    // A run's completion has been handled; the run is on its way into the history.
    void RunEnded(const vmc::TRunRecord& run);
    // The run failed and no repetition is left: the user is told.
    void FailureReported(const vmc::TRunRecord& run);
    // The job's run succeeded after failures that began with the run started at failedSince.
    void Recovered(const QString& title, const QDateTime& failedSince);
    // The job has had no successful run for longer than it allows, since the moment given.
    void Overdue(const QString& title, const QDateTime& since);

private:
    struct THeldCompletion {
        QString JobId;
        QString LaunchError;
        TRunTrigger Trigger;
    };

    void ArmWatchdog(int64_t earliestDue);
    void RecordStart(const QString& jobId);
    void TakeLastRunsFromHistory();
    void ReleaseStarts();
    // Starts the jobs due at now, as StartIfDue; returns whether any started.
    bool StartDueJobs(TDateTime now, int64_t& earliestDue);
    // Starts the job when it is due at now and returns whether it started; otherwise earliestDue becomes
    // the moment it comes due or a run made up may start, when that is earlier.
    bool StartIfDue(TScheduledJob& job, TDateTime now, int64_t& earliestDue);
    // A due run whose conditions are not met waits, says so once and is skipped at its deadline; returns
    // the deadline while it waits on, 0 once skipped.
    int64_t Wait(TScheduledJob& job, const TNextRun& next, TDateTime now);
    void SkipWaitingRun(TScheduledJob& job, const TNextRun& next, TDateTime now);
    // The run starts or is no longer due: a run that waited says after how long its conditions held.
    void EndWait(TScheduledJob& job, TDateTime now, bool starting);
    // Says once per start of the program that a service of the job's conditions does not answer.
    void NoteUnansweredServices(const TScheduledJob& job);
    void WatchWaitingFolders();
    // The runs of jobs that end when the computer changes to its battery are ended.
    void EndRunsOnBattery();
    void HandleCompletion(const QString& jobId, const QString& launchError, TRunTrigger trigger);
    void HandleHeldCompletions();
    void LogOutcome(const TScheduledJob& job, const TRunOutcome& outcome, const QString& launchError);
    // Mails, repetitions and the job's reactions to a failure; returns true when a failure was reported.
    bool ReportRun(TScheduledJob& job, const TRunOutcome& outcome, const TConsoleExcerpt& mailLines,
                   TRunRecord& run);
    void ReportRecovery(TScheduledJob& job, TDateTime end);
    void ReportOverdue(const TScheduledJob& job);
    // The jobs that follow the predecessor note how its run ended and start when their chain is complete.
    void FollowChains(const TScheduledJob& predecessor, const TRunOutcome& outcome, TDateTime end);
    // Starts the job's pending event's run when it may start now; returns whether it started.
    bool StartPendingEvent(TScheduledJob& job);
    // Every job that waits for events of the kind has this one (NetworkEventText and the like).
    void FollowEvent(TJobEventKind kind, const char* event);
    void SaveJobFile();
    void HandOverJobFile();
    void MailFinished(const TMailAttempt& attempt);

    TJobStorage& FStorage;
    TEventLog FLog;
    TJobEngine FEngine;
    TStatusMailer FMailer;
    TPasswordKeeper FPasswords;
    TJobFileSaver FSaver;
    TRunHistory FHistory;
    TCatchUpPlanner FCatchUps;
    TWakeWatcher FWake;
    TNetworkWatcher FNetwork;
    TSessionWatcher FSession;
    TConditionWatcher FConditions;
    uint8_t FUnansweredLogged = 0;   // by TConditionKind's bit: the services said not to answer
    bool FConditionsAwaited = false; // the last tick held a run for its conditions or the services' answers
    TOverdueWatch FOverdue;
    TQuietTrim FTrim;
    // The runs whose status mail is still under way, by the mail's id: the job's id and the run's start.
    QHash<uint64_t, QPair<QString, QDateTime>> FMailRuns;
    QTimer tiWatchdog;
    std::vector<THeldCompletion> FHeldCompletions; // that came just before a tick, in their order
    QTimer FSaveTimer;
    bool FSaveWaiting = false;   // a change waits for the save under way to end
    bool FSavePostponed = false; // the save waits for the tick that was about to come
    int64_t FDocumentMSecs = 0;  // how long the last document took to make
    bool FSchedulerActive = false;
    bool FWatchdogEnabled = false;
    bool FKeepJobFile = false;
    bool FAwaitingHistory = false; // starts wait for the last runs of the history
};

} // namespace vmc
