// Starts the runs of jobs and reports their ends. A completion is delivered through the event loop,
// never from inside the call that started or ended the run, and names the job by its Id(), so a
// completion for a job deleted meanwhile is recognisable.
#pragma once

#include "vmc_eventlog.h"
#include "vmc_jobs.h"
#include "vmc_runtrigger.h"

#include <QObject>
#include <QString>

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vmc {

class TJobThread;

class TJobEngine : public QObject {
    Q_OBJECT
public:
    explicit TJobEngine(TEventLog& log, QObject* parent = nullptr);
    // Runs still under way are given up like at the end of the program; their jobs are not touched.
    ~TJobEngine() override;

    TEventLog& EventLog() const { return FLog; }

    // Callers call it only when the job is idle.
    TJobThread* CreateJobThread(TScheduledJob& job);
    // Starts one run of the job now and logs its start, after the notice when one is given; an empty
    // Command is refused silently with outcome -1. The trigger says what started it and comes back with
    // its completion. Returns whether the run began. A scheduled start for which the program has no file
    // descriptor to spare does not begin and leaves the job due; the log says once that starts are
    // delayed, and how many jobs waited at the end of the first batch of starts without a shortage.
    bool Run(TScheduledJob& job, TRunTrigger trigger = rtRunNow, const QString& notice = {});

    // While one lives, runs start without writing their start lines; it writes them when it ends, in the
    // order the runs began. So jobs due together all start before the log file, the log list or the
    // console is touched for any of them, and each start line still comes before whatever its run logs
    // later, since a run's end is reported through the event loop.
    class TStartBatch {
    public:
        explicit TStartBatch(TJobEngine& engine);
        ~TStartBatch();
        TStartBatch(const TStartBatch&) = delete;
        TStartBatch& operator=(const TStartBatch&) = delete;

    private:
        TJobEngine& FEngine;
    };

    // The end of the program: no run waits any longer, their processes keep running, and no
    // completion follows for them. It stays set.
    void RequestEnd();
    bool EndRequested() const { return FEndRequested; }

    // Neither running nor between the end of its run and the end of that run's completion handling:
    // until then a new run would overwrite its outcome, and its entries would mix with the last run's.
    bool MayStart(const TScheduledJob& job) const {
        return !job.IsRunning() && (FPendingCompletions.empty() || !FPendingCompletions.count(job.Id()));
    }
    // The handler of JobDone is through with the job's run, which may happen after JobDone returns.
    void CompletionHandled(const QString& jobId) { FPendingCompletions.erase(jobId.toStdString()); }

signals:
    // The program of the job with this id has just been started, before anything is logged of it:
    // whoever watches how soon due jobs start takes the moment here.
    void ProcessStarted(const QString& jobId);
    // The run of the job with this id has ended; its outcome is in FExitCode and FConsoleOutput.
    // launchError is the reason when the program could not be started (outcome -5). The job may not
    // start again before the handler calls CompletionHandled.
    void JobDone(const QString& jobId, const QString& launchError, vmc::TRunTrigger trigger);
    // The running job with this id has written these lines, each ended, read at the moment msecs;
    // delivered as they are read. The views are valid during the call only.
    void JobOutput(const QString& jobId, int64_t msecs, const std::vector<std::string_view>& lines);

private:
    void RunFinished(TJobThread& run);
    void WriteStartLine(const QString& line, TLogKind kind = lkInfo);
    void Deferred(TJobThread* run);

    TEventLog& FLog;
    bool FEndRequested = false;
    bool FBatching = false;
    std::vector<std::pair<TLogKind, QString>> FStartLines; // of the runs begun in the batch under way
    std::unordered_set<std::string> FPendingCompletions;   // by job id
    // The jobs whose start waited for a file descriptor in this shortage, by job id.
    std::unordered_set<std::string> FDeferred;
    bool FDeferredInBatch = false;
};

} // namespace vmc
