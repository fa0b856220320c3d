/*
 * Carries a job from its start to the report of its end. Run has a TJobThread execute the job, and
 * that object's signals come back here, to be passed on under the job's id or written to the log.
 * Its Finished signal marks the id as pending and queues JobDone; MayStart refuses the job until
 * CompletionHandled removes the id. Start lines go straight to the log, or collect in FStartLines
 * while a TStartBatch lives.
 */
#include "vmc_jobengine.h"

#include "vmc_jobthread.h"
#include "vmc_runoutcome.h"

#include <sys/resource.h>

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
    connect(run, &TJobThread::Output, this,
            [this, run](int64_t msecs, const std::vector<std::string_view>& lines) {
                emit JobOutput(QString::fromStdString(run->Job().Id()), msecs, lines);
            });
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
    // An object made beforehand through CreateJobThread is used as it is, with its signals already
    // connected.
    TJobThread* run = job.FJobThread ? job.FJobThread : CreateJobThread(job);
    run->Execute(trigger);
    if (run->Deferred()) {
        Deferred(run);
        return false;
    }
    // Once the end is requested, a run that began still counts as begun, but no start line is
    // written.
    if (FEndRequested)
        return true;
    const QString line = "Aufgabe \"" + QString::fromStdString(job.Title) + "\" gestartet.";
    for (const QString& text : {notice, line})
        if (!text.isEmpty())
            WriteStartLine(text);
    return true;
}

// The id is copied first because the run is deleted before it is used. Only the insert into an
// empty set warns: if three jobs wait and one is deferred again in the next batch, the set stays
// at three and the log stays quiet.
void TJobEngine::Deferred(TJobThread* run) {
    const std::string id = run->Job().Id();
    delete run;
    FDeferredInBatch = true;
    const bool first = FDeferred.empty();
    FDeferred.insert(id);
    if (!first)
        return;
    // Zeroed so that the message shows 0 if the limit cannot be read.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    WriteStartLine(QStringLiteral("Dem Programm gehen die Dateideskriptoren aus (höchstens %1 offene "
                                  "Dateien); fällige Aufgaben starten, sobald wieder welche frei sind.")
                       .arg(static_cast<qulonglong>(limit.rlim_cur)),
                   lkWarning);
}

void TJobEngine::WriteStartLine(const QString& line, TLogKind kind) {
    if (FBatching)
        FStartLines.emplace_back(kind, line);
    else
        FLog.WriteLog(kind, line);
}

TJobEngine::TStartBatch::TStartBatch(TJobEngine& engine) : FEngine(engine) {
    FEngine.FBatching = true;
}

// A pass that started its jobs without running out of descriptors ends the shortage.
TJobEngine::TStartBatch::~TStartBatch() {
    FEngine.FBatching = false;
    // The exchange stands first so that the flag is reset for the next batch even when no job
    // waits.
    if (!std::exchange(FEngine.FDeferredInBatch, false) && !FEngine.FDeferred.empty()) {
        const size_t waited = std::exchange(FEngine.FDeferred, {}).size();
        FEngine.FStartLines.emplace(
            FEngine.FStartLines.begin(), lkInfo,
            QStringLiteral("Es sind wieder Dateideskriptoren frei; %1 auf ihren Start "
                           "gewartet.")
                .arg(waited == 1 ? QStringLiteral("1 Aufgabe hat")
                                 : QStringLiteral("%1 Aufgaben haben").arg(waited)));
    }
    for (const auto& [kind, line] : std::exchange(FEngine.FStartLines, {}))
        FEngine.FLog.WriteLog(kind, line);
}

void TJobEngine::RequestEnd() {
    FEndRequested = true;
    // The flag is already set here, so a run that finishes inside Terminate queues no completion.
    for (TJobThread* run : findChildren<TJobThread*>(Qt::FindDirectChildrenOnly))
        run->Terminate();
}

void TJobEngine::RunFinished(TJobThread& run) {
    if (!FEndRequested) {
        const QString id = QString::fromStdString(run.Job().Id());
        const QString error = run.LaunchError();
        const TRunTrigger trigger = run.Trigger();
        FPendingCompletions.insert(run.Job().Id());
        // The values are captured by copy because the run may be gone when the queued call is
        // made.
        QMetaObject::invokeMethod(
            this, [this, id, error, trigger] { emit JobDone(id, error, trigger); }, Qt::QueuedConnection);
    }
    // Not deleted directly, since this is called from the run's own signal.
    run.deleteLater();
}

} // namespace vmc
