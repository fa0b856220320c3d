#include "vmc_historydb.h"

#include <QStringList>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace vmc {
namespace {

// A time is kept as milliseconds since 1970 UTC for ranges and sorting, and as local text with its offset
// for people who read the file with other tools.
constexpr const char* Schema = R"(
CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    program TEXT NOT NULL,
    run_trigger INTEGER NOT NULL,
    start_utc INTEGER NOT NULL,
    end_utc INTEGER NOT NULL,
    start_local TEXT NOT NULL,
    end_local TEXT NOT NULL,
    duration_ms INTEGER NOT NULL,
    exit_code INTEGER NOT NULL,
    killed INTEGER NOT NULL,
    aborted INTEGER NOT NULL,
    output_lines INTEGER NOT NULL,
    first_output TEXT NOT NULL,
    mail TEXT NOT NULL,
    exit_accepted INTEGER,
    attempt INTEGER NOT NULL DEFAULT 0,
    job_id TEXT,
    open INTEGER NOT NULL DEFAULT 0,
    output BLOB
);
CREATE INDEX IF NOT EXISTS runs_by_end ON runs (end_utc);
CREATE INDEX IF NOT EXISTS runs_by_title ON runs (title, start_utc);
CREATE TABLE IF NOT EXISTS last_runs (title TEXT PRIMARY KEY, run_id INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS last_job_runs (job_id TEXT PRIMARY KEY, run_id INTEGER NOT NULL) WITHOUT ROWID;
)";

// After the columns: files made before jobs had ids get theirs first. The open rows are few however long
// the history has grown; their index finds them at each start without reading the others.
constexpr const char* Indexes = "CREATE INDEX IF NOT EXISTS runs_by_job ON runs (job_id, start_utc);"
                                "CREATE INDEX IF NOT EXISTS runs_open ON runs (job_id) WHERE open = 1;";

// Files made before runs knew their success codes and repetitions, or were recorded at their start, or kept
// their output, get the columns added; their runs keep an unknown acceptance, which counts only 0 as
// success, are runs of their own, have all ended and have no output kept.
constexpr const char* AddedColumns[] = {"exit_accepted INTEGER", "attempt INTEGER NOT NULL DEFAULT 0",
                                        "job_id TEXT", "open INTEGER NOT NULL DEFAULT 0", "output BLOB"};

#define VMC_RUN_COLUMNS                                                                                      \
    "runs.id, runs.title, program, run_trigger, start_utc, end_utc, exit_code, killed, aborted, "            \
    "output_lines, first_output, mail, exit_accepted, attempt, runs.job_id"

// Busy means another connection holds a lock; it is waited for this long on the worker.
constexpr int BusyTimeoutMs = 2000;
// Every database file begins with a header of this size.
constexpr off_t HeaderSize = 100;

// Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, or
// 0x30B, and its low byte 0x0B is SQLITE_CORRUPT.
bool IsDamage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The connection's message describes its most recent call, so this has to run before anything else
// uses the connection. Without a connection only the general text for the code is available.
[[noreturn]] void Fail(sqlite3* db, int code) {
    throw EHistoryError(db ? sqlite3_errmsg(db) : sqlite3_errstr(code), IsDamage(code));
}

QString LocalText(const QDateTime& utc) {
    return utc.toLocalTime().toString(Qt::ISODateWithMs);
}

// The file is made owner-only before SQLite opens it; SQLite gives its WAL and shared-memory files the
// same permissions.
void MakeOwnerOnly(const std::string& path) {
    // O_CREAT gives the mode to a new file only; the fchmod below also narrows a file that already
    // existed with wider permissions.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw EHistoryError(path + ": " + std::strerror(errno), false);
    const int changed = ::fchmod(fd, S_IRUSR | S_IWUSR);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (changed != 0)
        throw EHistoryError(path + ": " + std::strerror(error), false);
}

} // namespace

class THistoryDb::TStatement {
public:
    TStatement(sqlite3* db, const char* sql) : FDb(db) {
        // A failed prepare leaves FStmt null, so nothing has to be finalised when the constructor
        // throws.
        if (const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr))
            Fail(db, rc);
    }
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    TStatement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(FStmt, index, value));
        return *this;
    }
    TStatement& Bind(int index, std::optional<bool> value) {
        Check(value ? sqlite3_bind_int64(FStmt, index, *value) : sqlite3_bind_null(FStmt, index));
        return *this;
    }
    // An empty blob is stored as NULL.
    TStatement& Bind(int index, const QByteArray& value) {
        Check(value.isEmpty()
                  ? sqlite3_bind_null(FStmt, index)
                  : sqlite3_bind_blob64(FStmt, index, value.constData(),
                                        static_cast<sqlite3_uint64>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    TStatement& Bind(int index, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        Check(sqlite3_bind_text(FStmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read; the statement is reset after its last row or a failure.
    bool Step() {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        sqlite3_reset(FStmt);
        if (rc != SQLITE_DONE)
            Fail(FDb, rc);
        return false;
    }
    void Run() {
        while (Step()) {
        }
    }
    int64_t Int(int column) const { return sqlite3_column_int64(FStmt, column); }
    std::optional<bool> OptionalBool(int column) const {
        if (sqlite3_column_type(FStmt, column) == SQLITE_NULL)
            return std::nullopt;
        return Int(column) != 0;
    }
    QByteArray Blob(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, column));
        return QByteArray(data, sqlite3_column_bytes(FStmt, column));
    }
    QString Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, column));
    }

private:
    void Check(int rc) const {
        if (rc != SQLITE_OK)
            Fail(FDb, rc);
    }

    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

THistoryDb::THistoryDb(const std::string& path, const TJobLinks& links) : FPath(path) {
    MakeOwnerOnly(path);
    if (const int rc =
            sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)) {
        const std::string reason = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
        sqlite3_close(FDb);
        throw EHistoryError(reason, IsDamage(rc));
    }
    try {
        sqlite3_extended_result_codes(FDb, 1);
        sqlite3_busy_timeout(FDb, BusyTimeoutMs);
        // A power loss may cost the last runs, never the file: what WAL mode with normal syncs promises.
        TStatement wal(FDb, "PRAGMA journal_mode=WAL");
        if (wal.Step() && wal.Text(0) != QLatin1String("wal"))
            throw EHistoryError("WAL-Modus nicht verfügbar (" + wal.Text(0).toStdString() + ")", false);
        wal.Run();
        Execute("PRAGMA synchronous=NORMAL");
        // Each run touches a page of each index for its own job, so with many jobs SQLite's page cache
        // would fill its 2 MB default and keep them: memory for pages the system's file cache holds
        // anyway. A row's write needs only the pages of its one transaction.
        Execute("PRAGMA cache_size=-256");
        Execute(Schema);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            throw EHistoryError(path + ": " + std::strerror(errno), false);
        FDevice = info.st_dev;
        FInode = info.st_ino;
        if (AddMissingColumns().contains(QStringLiteral("job_id")))
            LinkByTitle(links);
        Execute(Indexes);
    } catch (...) {
        sqlite3_close(FDb);
        throw;
    }
}

// The statements are finalised after the body; the connection closes with the last of them.
THistoryDb::~THistoryDb() {
    sqlite3_close_v2(FDb);
}

THistoryDb::TFileChange THistoryDb::FileChange() const {
    struct stat info {};
    // Only a missing path counts as deleted. When stat fails for another reason, such as a denied
    // directory, nothing is known about the file and no change is reported.
    if (::stat(FPath.c_str(), &info) != 0)
        return errno == ENOENT ? TFileChange::Deleted : TFileChange::None;
    if (info.st_dev != FDevice || info.st_ino != FInode)
        return TFileChange::Replaced;
    return info.st_size < HeaderSize ? TFileChange::Emptied : TFileChange::None;
}

void THistoryDb::Abandon() {
    // Closing the last connection normally copies the WAL into the database file. This switches
    // that off and closes nothing itself.
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

QStringList THistoryDb::AddMissingColumns() {
    TStatement columns(FDb, "SELECT name FROM pragma_table_info('runs')");
    QStringList present;
    while (columns.Step())
        present << columns.Text(0);
    QStringList added;
    for (const char* column : AddedColumns) {
        const QString definition = QString::fromLatin1(column);
        const QString name = definition.section(u' ', 0, 0);
        if (!present.contains(name)) {
            Execute(("ALTER TABLE runs ADD COLUMN " + definition.toStdString()).c_str());
            added << name;
        }
    }
    return added;
}

// Once, when the file first meets jobs with ids: each job takes the runs recorded under its title, and
// their last run. Runs of titles no job has any more stay with their title alone.
void THistoryDb::LinkByTitle(const TJobLinks& links) {
    Execute("BEGIN IMMEDIATE");
    try {
        TStatement link(FDb, "UPDATE runs SET job_id = ? WHERE job_id IS NULL AND title = ?");
        for (const auto& [title, jobId] : links)
            link.Bind(1, jobId).Bind(2, title).Run();
        Execute("INSERT OR REPLACE INTO last_job_runs (job_id, run_id) SELECT runs.job_id, runs.id FROM "
                "last_runs JOIN runs ON runs.id = last_runs.run_id WHERE runs.job_id IS NOT NULL");
        Execute("COMMIT");
    } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void THistoryDb::Execute(const char* sql) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, &error)) {
        // The message belongs to SQLite's allocator, so it is copied and then released with
        // sqlite3_free before the throw.
        const std::string reason = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw EHistoryError(reason, IsDamage(rc));
    }
}

// The SQL counts only on the first call for a slot; later calls return the stored statement
// whatever text they pass. Each slot therefore belongs to one fixed query.
THistoryDb::TStatement& THistoryDb::Prepared(std::unique_ptr<TStatement>& slot, const char* sql) {
    if (!slot)
        slot = std::make_unique<TStatement>(FDb, sql);
    return *slot;
}

// Parameters 1 to 17 of the statements that write a whole row.
void THistoryDb::BindRun(TStatement& statement, const TRunRecord& run) {
    statement.Bind(1, run.FTitle)
        .Bind(2, run.FProgram)
        .Bind(3, run.FTrigger)
        .Bind(4, run.FStartUtc.toMSecsSinceEpoch())
        .Bind(5, run.FEndUtc.toMSecsSinceEpoch())
        .Bind(6, LocalText(run.FStartUtc))
        .Bind(7, LocalText(run.FEndUtc))
        .Bind(8, run.DurationMs())
        .Bind(9, run.FExitCode)
        .Bind(10, run.FKilled)
        .Bind(11, run.FAborted)
        .Bind(12, run.FOutputLines)
        .Bind(13, run.FFirstOutput)
        .Bind(14, run.FMail)
        .Bind(15, run.FExitAccepted)
        .Bind(16, run.FAttempt)
        .Bind(17, run.FJobId);
}

void THistoryDb::InsertRow(TRunRecord& run, bool open) {
    TStatement& insert =
        Prepared(FInsert, "INSERT INTO runs (title, program, run_trigger, start_utc, end_utc, "
                          "start_local, end_local, duration_ms, exit_code, killed, aborted, "
                          "output_lines, first_output, mail, exit_accepted, attempt, job_id, open, output) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    BindRun(insert, run);
    insert.Bind(18, int64_t{open}).Bind(19, run.FOutput).Run();
    run.FId = sqlite3_last_insert_rowid(FDb);
}

void THistoryDb::InsertOpen(TRunRecord& run) {
    InsertRow(run, true);
}

// The open row of the run, when there is one, 0 otherwise.
int64_t THistoryDb::OpenRowOf(const TRunRecord& run) {
    if (run.FJobId.isEmpty())
        return 0;
    TStatement& find =
        Prepared(FFindOpen, "SELECT id FROM runs WHERE open = 1 AND job_id = ? AND start_utc = ?");
    find.Bind(1, run.FJobId).Bind(2, run.FStartUtc.toMSecsSinceEpoch());
    const int64_t id = find.Step() ? find.Int(0) : 0;
    find.Run();
    return id;
}

void THistoryDb::Insert(QVector<TRunRecord>& runs) {
    TStatement& complete =
        Prepared(FComplete,
                 "UPDATE runs SET title = ?1, program = ?2, run_trigger = ?3, start_utc = ?4, end_utc = ?5, "
                 "start_local = ?6, end_local = ?7, duration_ms = ?8, exit_code = ?9, killed = ?10, "
                 "aborted = ?11, output_lines = ?12, first_output = ?13, mail = ?14, exit_accepted = ?15, "
                 "attempt = ?16, job_id = ?17, open = 0, output = ?19 WHERE id = ?18");
    TStatement& setLast =
        Prepared(FSetLast, "INSERT OR REPLACE INTO last_job_runs (job_id, run_id) VALUES (?, ?)");
    Execute("BEGIN IMMEDIATE");
    try {
        for (TRunRecord& run : runs) {
            if (const int64_t open = OpenRowOf(run)) {
                BindRun(complete, run);
                complete.Bind(18, open).Bind(19, run.FOutput).Run();
                run.FId = open;
            } else {
                InsertRow(run, false);
            }
            if (!run.FJobId.isEmpty())
                setLast.Bind(1, run.FJobId).Bind(2, run.FId).Run();
        }
        Execute("COMMIT");
    } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The run's end is not known: the row keeps its start as its end, with no duration. A job whose last run
// is no later takes the row as its last run, so its last result says what became of it.
QVector<TRunRecord> THistoryDb::CloseOpenRuns(int32_t code, const QString& mail) {
    Execute("BEGIN IMMEDIATE");
    try {
        TStatement open(FDb, "SELECT " VMC_RUN_COLUMNS " FROM runs WHERE open = 1 ORDER BY start_utc, id");
        QVector<TRunRecord> runs = ReadRuns(open);
        TStatement close(FDb,
                         "UPDATE runs SET open = 0, end_utc = start_utc, end_local = start_local, "
                         "duration_ms = 0, exit_code = ?, exit_accepted = NULL, killed = 0, aborted = 0, "
                         "mail = ? WHERE open = 1");
        close.Bind(1, code).Bind(2, mail).Run();
        TStatement setLast(FDb,
                           "INSERT OR REPLACE INTO last_job_runs (job_id, run_id) SELECT ?1, ?2 WHERE NOT "
                           "EXISTS (SELECT 1 FROM last_job_runs JOIN runs ON runs.id = last_job_runs.run_id "
                           "WHERE last_job_runs.job_id = ?1 AND runs.start_utc > ?3)");
        for (TRunRecord& run : runs) {
            if (!run.FJobId.isEmpty())
                setLast.Bind(1, run.FJobId).Bind(2, run.FId).Bind(3, run.FStartUtc.toMSecsSinceEpoch()).Run();
            run.FEndUtc = run.FStartUtc;
            run.FExitCode = code;
            run.FExitAccepted = std::nullopt;
            run.FKilled = false;
            run.FAborted = false;
            run.FMail = mail;
        }
        Execute("COMMIT");
        return runs;
    } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void THistoryDb::SetMail(const QString& jobId, const QDateTime& startUtc, const QString& mail) {
    Prepared(FSetMail, "UPDATE runs SET mail = ? WHERE job_id = ? AND start_utc = ?")
        .Bind(1, mail)
        .Bind(2, jobId)
        .Bind(3, startUtc.toMSecsSinceEpoch())
        .Run();
}

QVector<TRunRecord> THistoryDb::ReadRuns(TStatement& query, bool withOutput) {
    QVector<TRunRecord> runs;
    while (query.Step()) {
        TRunRecord& run = runs.emplace_back();
        run.FId = query.Int(0);
        run.FTitle = query.Text(1);
        run.FProgram = query.Text(2);
        run.FTrigger = static_cast<TRunTrigger>(query.Int(3));
        run.FStartUtc = QDateTime::fromMSecsSinceEpoch(query.Int(4), Qt::UTC);
        run.FEndUtc = QDateTime::fromMSecsSinceEpoch(query.Int(5), Qt::UTC);
        run.FExitCode = static_cast<int32_t>(query.Int(6));
        run.FKilled = query.Int(7) != 0;
        run.FAborted = query.Int(8) != 0;
        run.FOutputLines = query.Int(9);
        run.FFirstOutput = query.Text(10);
        run.FMail = query.Text(11);
        run.FExitAccepted = query.OptionalBool(12);
        run.FAttempt = static_cast<int32_t>(query.Int(13));
        run.FJobId = query.Text(14);
        if (withOutput)
            run.FOutput = query.Blob(15);
    }
    return runs;
}

// A run overlaps the range when it ends in or after it and starts before its end; the index on the end
// keeps a recent range quick in a long history.
QVector<TRunRecord> THistoryDb::RunsBetween(const QDateTime& fromUtc, const QDateTime& toUtc) {
    TStatement& range = Prepared(FRange, "SELECT " VMC_RUN_COLUMNS " FROM runs "
                                         "WHERE end_utc >= ? AND start_utc < ? AND open = 0 "
                                         "ORDER BY start_utc, id");
    range.Bind(1, fromUtc.toMSecsSinceEpoch()).Bind(2, toUtc.toMSecsSinceEpoch());
    return ReadRuns(range);
}

std::optional<TRunRecord> THistoryDb::RunWithOutput(TStatement& query) {
    QVector<TRunRecord> runs = ReadRuns(query, true);
    if (runs.isEmpty())
        return std::nullopt;
    return runs.front();
}

std::optional<TRunRecord> THistoryDb::RunById(int64_t id) {
    return RunWithOutput(
        Prepared(FById, "SELECT " VMC_RUN_COLUMNS ", output FROM runs WHERE id = ?").Bind(1, id));
}

std::optional<TRunRecord> THistoryDb::RunOfJob(const QString& jobId, int before) {
    return RunWithOutput(Prepared(FOfJob, "SELECT " VMC_RUN_COLUMNS ", output FROM runs WHERE job_id = ? "
                                          "ORDER BY start_utc DESC, id DESC LIMIT 1 OFFSET ?")
                             .Bind(1, jobId)
                             .Bind(2, int64_t{before}));
}

QVector<TRunRecord> THistoryDb::LastRuns() {
    return ReadRuns(Prepared(FLast, "SELECT " VMC_RUN_COLUMNS " FROM last_job_runs JOIN runs ON runs.id = "
                                    "last_job_runs.run_id"));
}

int THistoryDb::RemoveEndedBefore(const QDateTime& cutoffUtc) {
    Prepared(FRemove, "DELETE FROM runs WHERE end_utc < ? AND open = 0 AND id NOT IN (SELECT run_id FROM "
                      "last_job_runs) AND id NOT IN (SELECT run_id FROM last_runs)")
        .Bind(1, cutoffUtc.toMSecsSinceEpoch())
        .Run();
    return sqlite3_changes(FDb);
}

} // namespace vmc
