// The run history: every run as a row of an SQLite file in the data folder, written and read on a worker
// thread of its own, so a tick or the window never waits for the disk. The row is written open as the
// run's program starts and completed at the run's end, so a run is in the file even when this program
// dies before the run's end; the copy that holds the one-copy lock closes such rows at its start. The last
// result of each job is kept here as well, by the job's id, loaded from the file at start and updated at
// each run.
//
// A file that cannot be written for a while (another program holds it locked, a full disk, no access)
// costs no run: the rows wait in memory, a bounded number of them, and are written when the file can be
// written again, tried after a second and then after twice as long each time. The log says once when the
// history falls behind and once when it has caught up. A file deleted, replaced or emptied while the
// program runs is noticed at the next step and a new file takes the runs. A damaged file is set aside
// beside the new one, with a warning entry naming it.
#pragma once

#include "vmc_eventlog.h"
#include "vmc_runrecord.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vmc {

class THistoryDb;
class TJobList;
using TJobLinks = QVector<QPair<QString, QString>>;

// Each title with the id of the first job that has it: how the runs of a file made before jobs had ids
// find their jobs.
TJobLinks JobLinks(const TJobList& jobs);
class TJobStorage;

// Which run to read with its output: the one in a row, or a job's last (Before 0) or one before that.
struct TRunQuery {
    int64_t RunId = 0;
    QString JobId;
    int Before = 0;
};

class TRunHistory : public QObject {
    Q_OBJECT
public:
    // The retention in days is read from the settings at each removal.
    TRunHistory(const TJobStorage& settings, TEventLog& log, QObject* parent = nullptr);
    // Writes what is still queued, then closes the file.
    ~TRunHistory() override;

    // What Open does with the rows left open in the file. A copy that holds the one-copy lock knows each of
    // them to be the run of a program that ended before the run did (every copy that writes the history
    // holds the lock), and closes them as interrupted before it writes a row of its own.
    enum class TOpenRows : uint8_t { Keep, CloseAsInterrupted };

    // Starts the worker on the file: it opens it, closes the open rows where asked, loads the last results
    // and removes the runs past the retention; the removal comes again once a day. Until then, and without
    // a file at all, runs are only kept as last results.
    void Open(const std::string& path, TOpenRows openRows = TOpenRows::Keep);

    // The open row of a run whose program has just started, written on the worker.
    void RecordStart(const TRunRecord& run);
    // The row of an ended run is written on the worker, completing the run's open row where it has one;
    // Recorded follows with its FId.
    void Record(const TRunRecord& run);
    // What became of the status mail of the job's run that started at startUtc, once the mail's attempt
    // is over.
    void SetMail(const QString& jobId, const QDateTime& startUtc, const QString& mail);
    // The runs overlapping the range arrive with RunsLoaded; without a file the list is empty.
    void RequestRuns(const QDateTime& fromUtc, const QDateTime& toUtc);
    // Reads the run with its output on the worker; done gets it (nothing where there is none or the file
    // cannot be read) on the history's thread, unless the receiver is gone by then.
    void RequestRun(const TRunQuery& query, QObject* receiver,
                    std::function<void(const std::optional<TRunRecord>&)> done);
    // Removes the runs that ended more days ago than the settings keep, except each job's last one.
    void RemoveExpired();

    // The last run of the job with this id, or nullptr when it has none.
    const TRunRecord* LastRun(const QString& jobId) const;

signals:
    void Recorded(const vmc::TRunRecord& run);
    // SetMail was told what became of a run's mail; the row in the file follows on the worker.
    void MailSet(const QString& jobId, const QDateTime& startUtc, const QString& mail);
    void RunsLoaded(const QDateTime& fromUtc, const QDateTime& toUtc, const QVector<vmc::TRunRecord>& runs);
    // The last results read from the file at start are there.
    void LastRunsLoaded();
    // The last results could not be read at start (the file is locked, not accessible or damaged beyond
    // repair); when a later try reads them, LastRunsLoaded follows.
    void LastRunsUnavailable();

private:
    // A run's open row, its completed row, or only the mail outcome of a run already in the file, on its
    // way into the file.
    enum class TWrite : uint8_t { Start, End, Mail };
    struct TWaitingWrite {
        TRunRecord Run;
        TWrite Kind = TWrite::End;
    };

    // Runs task on the worker thread, in the order of the calls; nothing when the file is not open.
    void OnWorker(std::function<void()> task);
    // Back on the history's own thread.
    void OnOwner(std::function<void()> task);
    void Log(TLogKind kind, const QString& text);
    void MergeLastRuns(const QVector<TRunRecord>& runs);

    // Worker side.
    void OpenFile(const std::string& path);
    // Runs a database step, opening the file first where it is not open; false when it failed.
    bool Attempt(const QString& failure, const std::function<void()>& step);
    void NoticeChangedFile();
    // Moves the damaged file out of the way; false when it cannot be moved.
    bool SetAside(const QString& reason);
    void Wait(TWaitingWrite write);
    void WorkOff();
    void Store(const TWaitingWrite& write);
    void CaughtUp();
    // The load of the last results at start, after the open rows are closed where asked.
    void LoadLastRuns();
    void AddWaitingRuns(QVector<TRunRecord>& runs, const QDateTime& fromUtc, const QDateTime& toUtc) const;

    const TJobStorage& FSettings;
    TEventLog& FLog;
    QHash<QString, TRunRecord> FLastRuns; // by job id
    TJobLinks FLinks;                     // taken at Open, read by the worker
    QTimer FDailyRemoval;
    QString FFileName;

    // Worker side: used on the worker thread only.
    QThread FThread;
    QObject FWorker;
    QTimer FRetry;
    std::unique_ptr<THistoryDb> FDb;
    std::string FPath;          // empty while the history is switched off
    bool FLoadDue = false;      // the last results are still to be read
    bool FCloseDue = false;     // the open rows are still to be closed
    bool FLoadFailSaid = false; // LastRunsUnavailable was emitted
    std::deque<TWaitingWrite> FWaiting;
    std::chrono::milliseconds FRetryPause{0};
    bool FBehind = false; // a failure is logged and not yet made good
    size_t FCaughtUp = 0; // rows written since
    size_t FDropped = 0;  // rows that gave way to newer ones meanwhile
    size_t FLeftAtEnd = 0;
};

} // namespace vmc
