#include "vmc_jobengine.h"

#include "vmc_jobthread.h"
#include "vmc_runoutcome.h"

#include <utility>

namespace vmc {

TJobEngine::TJobEngine(TEventLog& log, QObject* parent) : QObject(parent), FLog(log) {}

TJobEngine::~TJobEngine() = default; // the runs are children; each gives up its process

TJobThread* TJobEngine::CreateJobThread(TScheduledJob& job) {
    auto* run = new TJobThread(job, this);
    // Direct, not queued: the pending completion has to be known to MayStart as soon as the run's last
    // call returns, or a tick in between could start the job again over its unhandled outcome.
    connect(run, &TJobThread::Finished, this, [this, run] { RunFinished(*run); });
    connect(run, &TJobThread::ProcessStarted, this,
            [this, run] { emit ProcessStarted(QString::fromStdString(run->Job().Id())); });
    connect(run, &TJobThread::Warning, this, [this](const QString& text) { FLog.WriteLog(lkWarning, text); });
    job.FJobThread = run;
    return run;
}

bool TJobEngine::Run(TScheduledJob& job, TRunTrigger trigger, const QString& notice) {
    if (job.Command.empty()) {
        job.FExitCode = ecAlreadyRunning;
        delete job.FJobThread;
        job.FJobThread = nullptr;
        return false;
    }
    TJobThread* run = job.FJobThread ? job.FJobThread : CreateJobThread(job);
    run->Execute(trigger);
    if (FEndRequested)
        return true;
    const QString line = "Aufgabe \"" + QString::fromStdString(job.Title) + "\" gestartet.";
    for (const QString& text : {notice, line})
        if (!text.isEmpty())
            WriteStartLine(text);
    return true;
}

void TJobEngine::WriteStartLine(const QString& line) {
    if (FBatching)
        FStartLines.append(line);
    else
        FLog.WriteLog(lkInfo, line);
}

TJobEngine::TStartBatch::TStartBatch(TJobEngine& engine) : FEngine(engine) {
    FEngine.FBatching = true;
}

TJobEngine::TStartBatch::~TStartBatch() {
    FEngine.FBatching = false;
    for (const QString& line : std::exchange(FEngine.FStartLines, {}))
        FEngine.FLog.WriteLog(lkInfo, line);
}

void TJobEngine::RequestEnd() {
    FEndRequested = true;
    for (TJobThread* run : findChildren<TJobThread*>(Qt::FindDirectChildrenOnly))
        run->Terminate();
}

void TJobEngine::RunFinished(TJobThread& run) {
    if (!FEndRequested) {
        const QString id = QString::fromStdString(run.Job().Id());
        const QString error = run.LaunchError();
        const TRunTrigger trigger = run.Trigger();
        FPendingCompletions.insert(run.Job().Id());
        QMetaObject::invokeMethod(
            this, [this, id, error, trigger] { emit JobDone(id, error, trigger); }, Qt::QueuedConnection);
    }
    run.deleteLater();
}

} // namespace vmc
