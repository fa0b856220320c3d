// One run of one job: the program is started, supervised until it ends, times out or the waiting is
// ended, and the outcome is recorded in the job. Nothing here waits: a run is an object that lives
// while its process runs and reports its end by its Finished signal.
#pragma once

#include "vmc_capture.h"
#include "vmc_childprocess.h"
#include "vmc_jobs.h"
#include "vmc_runoutcome.h"
#include "vmc_runtrigger.h"
#include "vmc_sleepinhibitor.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vmc {

// The moment the running job's run overruns its maximum run time: LastRun plus that time plus the time
// the computer slept since the run began, for the program does not run while the computer sleeps.
TDateTime TimeOutMoment(const TScheduledJob& job);
// The job is running, has a maximum run time, and the clock is past its time-out moment.
bool IsTimedOut(const TScheduledJob& job);

// How long a process asked to end because its condition ended has before it is killed.
inline constexpr int ConditionEndGraceMSecs = 10000;

class TJobThread : public QObject {
    Q_OBJECT
public:
    // The parent is the engine that started the run and is told of its end.
    TJobThread(TScheduledJob& job, QObject* parent);
    // A process still running is left running and is reaped when it ends.
    ~TJobThread() override;

    TScheduledJob& Job() const { return FJob; }
    // Starts the run; its start line is the engine's to write. A run that starts no process to wait
    // for has ended when this returns.
    void Execute(TRunTrigger trigger);
    // The program had no file descriptor to spare for a scheduled start: the job is left as it was
    // before Execute, still due, and no Finished follows. The run is the caller's to delete.
    bool Deferred() const { return FDeferred; }
    TRunTrigger Trigger() const { return FTrigger; }
    // How long the computer has slept since the run began.
    int64_t AsleepMSecs() const;
    // Marks the run as timed out and ends the waiting; with KillProcess the process group is ended,
    // after the screenshot the failure mail asks for. Where the desktop's portal takes that picture, the
    // rest follows its answer; a second call meanwhile does nothing.
    void HandleTimeOut();
    // Ends the waiting; the process keeps running.
    void Terminate();
    // The condition the run depends on has ended: its process group is asked to end and killed after
    // ConditionEndGraceMSecs; the run ends when the process has, with ecConditionEnded.
    void EndForCondition();
    // The system's reason when the program could not be started, else empty.
    const QString& LaunchError() const { return FLaunchError; }

signals:
    // The job's program has been started; the run's bookkeeping follows.
    void ProcessStarted();
    // The run has ended and its outcome is in the job; it no longer is the job's run.
    void Finished();
    // Something went wrong that does not change the outcome, for the event log.
    void Warning(const QString& text);
    // Lines of captured output have been ended, read at the moment msecs (ToMSecs of the clock); they
    // are also in the job's FRunOutput. The views are valid during the call only.
    void Output(int64_t msecs, const std::vector<std::string_view>& lines);

private:
    void Start();
    bool Launch(const TLaunch& launch);
    void LaunchFailed(const std::string& reason);
    void Defer();
    void ScreenShotTaken(const QString& failure);
    void EndTimedOut();
    void EndWait();
    void Finish();
    // Takes the lines ended since the last call.
    void Publish(const TConsoleLines& lines);

    TScheduledJob& FJob;
    std::unique_ptr<TChildProcess> FProcess;
    std::unique_ptr<TSleepInhibitor>
        FInhibitor; // with PreventSleep, from the program's start to the run's end
    bool FCapturing = false;
    bool FScreenShotPending = false;
    TConsoleCapture FCapture;
    QString FLaunchError;
    TRunTrigger FTrigger = rtTick;
    int64_t FAsleepAtStart;
    bool FDeferred = false;
    // What the job held before this run, until its program has started.
    TDateTime FFormerLastRun = 0;
    int32_t FFormerExitCode = 0;
    TConsoleLines FFormerOutput;
    TRunOutput FFormerRunOutput;
    size_t FPublished = 0; // the lines of the capture handed on so far
};

} // namespace vmc
