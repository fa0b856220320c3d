// One run of one job: the program is started, supervised until it ends, times out or the waiting is
// ended, and the outcome is recorded in the job. Nothing here waits: a run is an object that lives
// while its process runs and reports its end by its Finished signal.
#pragma once

#include "vmc_capture.h"
#include "vmc_childprocess.h"
#include "vmc_jobs.h"
#include "vmc_runtrigger.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace vmc {

// Outcomes of a run in FExitCode besides the program's own exit code.
inline constexpr int32_t ecAlreadyRunning = -1; // also: empty Command
inline constexpr int32_t ecTimedOut = -2;
inline constexpr int32_t ecTimedOutEnded = -3;
inline constexpr int32_t ecNotWaited = -4;
inline constexpr int32_t ecLaunchFailed = -5;
inline constexpr int32_t ecStillActive = 259; // the waiting ended while the process still runs

// The moment the running job's run overruns its maximum run time: LastRun plus that time plus the time
// the computer slept since the run began, for the program does not run while the computer sleeps.
TDateTime TimeOutMoment(const TScheduledJob& job);
// The job is running, has a maximum run time, and the clock is past its time-out moment.
bool IsTimedOut(const TScheduledJob& job);

// Base of the program's worker objects: they can be asked to stop.
class TvmCronThread : public QObject {
    Q_OBJECT
public:
    explicit TvmCronThread(QObject* parent = nullptr) : QObject(parent) {}

    virtual void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }

private:
    bool FTerminated = false;
};

class TJobThread : public TvmCronThread {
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
    void Terminate() override;
    // The system's reason when the program could not be started, else empty.
    const QString& LaunchError() const { return FLaunchError; }

signals:
    // The job's program has been started; the run's bookkeeping follows.
    void ProcessStarted();
    // The run has ended and its outcome is in the job; it no longer is the job's run.
    void Finished();
    // Something went wrong that does not change the outcome, for the event log.
    void Warning(const QString& text);

private:
    void Start();
    bool Launch(const TLaunch& launch);
    void LaunchFailed(const std::string& reason);
    void Defer();
    void ScreenShotTaken(const QString& failure);
    void EndTimedOut();
    void EndWait();
    void Finish();

    TScheduledJob& FJob;
    std::unique_ptr<TChildProcess> FProcess;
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
};

} // namespace vmc
