/*
 * Save queues documents that one worker thread writes in order, with the mutex released during the
 * write so that callers need not wait for the disk. FMutex guards the queue, both flags and the
 * failure texts; FChanged wakes the worker as well as whoever is in Wait. Failure texts gather
 * until a queued ReportEnd or a call of Wait emits them, whichever comes first.
 */
#include "vmc_jobfilesaver.h"

#include "vmc_jobfile.h"

#include <utility>

namespace vmc {

TJobFileSaver::TJobFileSaver(QObject* parent) : QObject(parent) {}

TJobFileSaver::~TJobFileSaver() {
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TJobFileSaver::Save(std::string path, std::string document) {
    {
        const std::lock_guard lock(FMutex);
        // Only the last entry is compared: saves for A, B and A again stay three, which keeps
        // their order.
        if (!FQueue.empty() && FQueue.back().Path == path)
            FQueue.back().Document = std::move(document);
        else
            FQueue.push_back(TSave{std::move(path), std::move(document)});
        if (!FThread.joinable())
            FThread = std::thread(&TJobFileSaver::Work, this);
    }
    FChanged.notify_all();
}

void TJobFileSaver::Wait() {
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FQueue.empty() && !FWriting; });
    }
    ReportFailures();
}

bool TJobFileSaver::Busy() {
    const std::lock_guard lock(FMutex);
    return !FQueue.empty() || FWriting;
}

// The worker ends only when nothing is left to write, so that the end of the program never loses the last
// save.
void TJobFileSaver::Work() {
    std::unique_lock lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [this] { return !FQueue.empty() || FStopping; });
        if (FQueue.empty())
            return;
        // Taken out of the queue before the write, so a newer document for the same path becomes
        // an entry of its own. FWriting tells Wait and Busy that an empty queue is not yet the
        // end.
        const TSave save = std::move(FQueue.front());
        FQueue.pop_front();
        FWriting = true;
        lock.unlock();
        std::string failure;
        try {
            SaveJobDocument(save.Path, save.Document);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        lock.lock();
        FWriting = false;
        const bool failed = !failure.empty();
        if (failed)
            FFailures.push_back(std::move(failure));
        if (failed || FQueue.empty())
            QMetaObject::invokeMethod(this, &TJobFileSaver::ReportEnd, Qt::QueuedConnection);
        FChanged.notify_all();
    }
}

void TJobFileSaver::ReportEnd() {
    ReportFailures();
    // Asked again because another save may have been handed over since the worker queued this
    // call.
    if (!Busy())
        emit Idle();
}

// On the thread the saver belongs to, so that the event log is written where it always is.
void TJobFileSaver::ReportFailures() {
    std::deque<std::string> failures;
    {
        const std::lock_guard lock(FMutex);
        failures.swap(FFailures);
    }
    // Emitted without the lock, so a slot may call Save or Busy.
    for (const std::string& failure : failures)
        emit SaveFailed(QString::fromStdString(failure));
}

} // namespace vmc
