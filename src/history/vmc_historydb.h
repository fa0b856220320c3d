// The run history's SQLite file: one table of runs and, per job, a pointer to its last run, so the last
// results of all jobs are read with one lookup each however long the history has grown. Used by one
// thread only, the history's worker; every call may block on the disk.
#pragma once

#include "vmc_runrecord.h"

#include <QDateTime>
#include <QPair>
#include <QStringList>
#include <QVector>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace vmc {

class EHistoryError : public std::runtime_error {
public:
    EHistoryError(const std::string& what, bool damaged) : std::runtime_error(what), FDamaged(damaged) {}
    // The file is no database or a broken one, rather than locked, full or not accessible.
    bool Damaged() const { return FDamaged; }

private:
    bool FDamaged;
};

// The jobs as the history first links its older runs to them: each title with the id of the first job that
// has it.
using TJobLinks = QVector<QPair<QString, QString>>;

class THistoryDb {
public:
    // Opens the file, creating it owner-only when missing, in WAL mode and with its tables; a file made
    // before jobs had ids has its runs linked to the jobs by their titles. Throws EHistoryError.
    explicit THistoryDb(const std::string& path, const TJobLinks& links = {});
    ~THistoryDb();
    THistoryDb(const THistoryDb&) = delete;
    THistoryDb& operator=(const THistoryDb&) = delete;

    // Stores the ended runs in one transaction and gives each its row in FId; a run whose open row is in
    // the file completes that row. Each becomes its job's last run.
    void Insert(QVector<TRunRecord>& runs);
    // Stores the run of a program just started as an open row, with FId: it has no end yet, no range and no
    // removal finds it, and it is no job's last run, until Insert completes it or CloseOpenRuns closes it.
    void InsertOpen(TRunRecord& run);
    // Closes every open row with the code and the mail's text and returns the rows as closed. Only the copy
    // that holds the one-copy lock calls it, before it stores any run: every open row is then one of a
    // program that ended before its run did.
    QVector<TRunRecord> CloseOpenRuns(int32_t code, const QString& mail);
    // What became of the status mail of the job's run that started at startUtc.
    void SetMail(const QString& jobId, const QDateTime& startUtc, const QString& mail);
    // The runs that overlap [fromUtc, toUtc), by start.
    QVector<TRunRecord> RunsBetween(const QDateTime& fromUtc, const QDateTime& toUtc);
    // A run with its output: by its row, or the job's last run (before 0) or the one before it (1) and so on.
    std::optional<TRunRecord> RunById(int64_t id);
    std::optional<TRunRecord> RunOfJob(const QString& jobId, int before);
    // The last run of each job.
    QVector<TRunRecord> LastRuns();
    // Removes the runs that ended before cutoffUtc, except each job's last run, which the job list still
    // shows; returns how many went.
    int RemoveEndedBefore(const QDateTime& cutoffUtc);

    // What another program did to the file since it was opened: SQLite would go on writing into a file
    // that was deleted, where no one finds it, and lay its log over one that was emptied.
    enum class TFileChange { None, Deleted, Replaced, Emptied };
    TFileChange FileChange() const;
    // The file at the path is no longer the one opened: the connection is to close without writing its
    // log back into it.
    void Abandon();

private:
    class TStatement;
    void Execute(const char* sql);
    // Returns the names of the columns it added.
    QStringList AddMissingColumns();
    void LinkByTitle(const TJobLinks& links);
    TStatement& Prepared(std::unique_ptr<TStatement>& slot, const char* sql);
    static void BindRun(TStatement& statement, const TRunRecord& run);
    void InsertRow(TRunRecord& run, bool open);
    int64_t OpenRowOf(const TRunRecord& run);
    // The output only where asked for, as it may be large; it is the column after the others.
    QVector<TRunRecord> ReadRuns(TStatement& query, bool withOutput = false);
    std::optional<TRunRecord> RunWithOutput(TStatement& query);

    sqlite3* FDb = nullptr;
    std::string FPath;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    std::unique_ptr<TStatement> FInsert, FFindOpen, FComplete, FSetLast, FSetMail, FRange, FLast, FRemove,
        FById, FOfJob;
};

} // namespace vmc
