#include "vmc_runhistory.h"

#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_historydb.h"
#include "vmc_jobs.h"
#include "vmc_runentry.h"

#include <filesystem>

namespace vmc {
namespace {

constexpr std::chrono::hours RemovalPeriod{24};

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

QString SqlReason(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

TRunHistory::TRunHistory(const TJobStorage& settings, TEventLog& log, QObject* parent)
    : QObject(parent), FSettings(settings), FLog(log) {
    FDailyRemoval.setInterval(RemovalPeriod);
    connect(&FDailyRemoval, &QTimer::timeout, this, &TRunHistory::RemoveExpired);
}

TRunHistory::~TRunHistory() {
    if (!FThread.isRunning())
        return;
    QThread* owner = thread();
    OnWorker([this, owner] {
        FDb.reset();
        FWorker.moveToThread(owner);
        QThread::currentThread()->quit();
    });
    FThread.wait();
}

void TRunHistory::Open(const std::string& path) {
    FFileName = QString::fromStdString(path);
    FWorker.moveToThread(&FThread);
    FThread.setObjectName(QStringLiteral("Verlauf"));
    FThread.start();
    OnWorker([this, path] { OpenFile(path); });
    RemoveExpired();
    FDailyRemoval.start();
}

void TRunHistory::OnWorker(std::function<void()> task) {
    if (FThread.isRunning())
        QMetaObject::invokeMethod(&FWorker, std::move(task), Qt::QueuedConnection);
}

void TRunHistory::OnOwner(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void TRunHistory::Log(TLogKind kind, const QString& text) {
    OnOwner([this, kind, text] { FLog.WriteLog(kind, text); });
}

// A file found damaged, at the start or while in use, is set aside and a new one started, once per step;
// a second failure, or any other, switches the history off until the next start with one error entry.
void TRunHistory::Guarded(const QString& failure, const std::function<void()>& step) {
    for (bool retry = true; !FPath.empty(); retry = false) {
        try {
            if (!FDb)
                FDb = std::make_unique<THistoryDb>(FPath);
            step();
            return;
        } catch (const EHistoryError& e) {
            FDb.reset();
            if (retry && e.Damaged() && SetAside(SqlReason(e)))
                continue;
            FPath.clear();
            Log(lkError,
                QStringLiteral("Der Verlauf %1 %2: %3. Bis zum nächsten Programmstart werden keine Läufe "
                               "aufgezeichnet.")
                    .arg(Quoted(FFileName), failure, SqlReason(e)));
        }
    }
}

void TRunHistory::OpenFile(const std::string& path) {
    FPath = path;
    QVector<TRunRecord> last;
    Guarded(QStringLiteral("kann nicht geöffnet werden"), [&] { last = FDb->LastRuns(); });
    if (FDb)
        OnOwner([this, last] { MergeLastRuns(last); });
}

// The WAL and shared-memory files belong to the damaged file and go with it, or SQLite would apply them to
// the new one. The name it is set aside under has the time of the program's clock.
bool TRunHistory::SetAside(const QString& reason) {
    const std::string aside = FPath + ".corrupt-" + FormatDateTime("yyyymmdd-hhnnss", Now());
    std::error_code error;
    std::filesystem::rename(FPath, aside, error);
    for (const char* companion : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (std::filesystem::exists(FPath + companion, ignored))
            std::filesystem::rename(FPath + companion, aside + companion, ignored);
    }
    if (error) {
        Log(lkError, QStringLiteral("Der beschädigte Verlauf %1 kann nicht beiseitegelegt werden: %2")
                         .arg(Quoted(FFileName), QString::fromStdString(error.message())));
        return false;
    }
    Log(lkWarning,
        QStringLiteral("Der Verlauf %1 war beschädigt (%2) und wurde nach %3 verschoben; ein neuer "
                       "Verlauf wurde angelegt.")
            .arg(Quoted(FFileName), reason, Quoted(QString::fromStdString(aside))));
    return true;
}

void TRunHistory::MergeLastRuns(const QVector<TRunRecord>& runs) {
    for (const TRunRecord& run : runs) {
        const auto it = FLastRuns.constFind(run.FTitle);
        if (it == FLastRuns.constEnd() || it->FEndUtc < run.FEndUtc)
            FLastRuns.insert(run.FTitle, run);
    }
    emit LastRunsLoaded();
}

void TRunHistory::Record(const TRunRecord& run) {
    FLastRuns.insert(run.FTitle, run);
    OnWorker([this, run] {
        Guarded(QStringLiteral("kann nicht geschrieben werden"), [this, run] {
            QVector<TRunRecord> rows{run};
            FDb->Insert(rows);
            OnOwner([this, stored = rows.front()] {
                const auto it = FLastRuns.find(stored.FTitle);
                if (it != FLastRuns.end() && it->FStartUtc == stored.FStartUtc)
                    it->FId = stored.FId;
                emit Recorded(stored);
            });
        });
    });
}

void TRunHistory::SetMail(const QString& title, const QDateTime& startUtc, const QString& mail) {
    const auto it = FLastRuns.find(title);
    if (it != FLastRuns.end() && it->FStartUtc == startUtc)
        it->FMail = mail;
    OnWorker([this, title, startUtc, mail] {
        Guarded(QStringLiteral("kann nicht geschrieben werden"),
                [&] { FDb->SetMail(title, startUtc, mail); });
    });
}

void TRunHistory::RequestRuns(const QDateTime& fromUtc, const QDateTime& toUtc) {
    if (!FThread.isRunning()) {
        OnOwner([this, fromUtc, toUtc] { emit RunsLoaded(fromUtc, toUtc, {}); });
        return;
    }
    OnWorker([this, fromUtc, toUtc] {
        QVector<TRunRecord> runs;
        Guarded(QStringLiteral("kann nicht gelesen werden"),
                [&] { runs = FDb->RunsBetween(fromUtc, toUtc); });
        OnOwner([this, fromUtc, toUtc, runs] { emit RunsLoaded(fromUtc, toUtc, runs); });
    });
}

void TRunHistory::RemoveExpired() {
    const int days = FSettings.HistoryDays;
    const QDateTime cutoff = UtcOf(Now()).addDays(-days);
    OnWorker([this, cutoff, days] {
        Guarded(QStringLiteral("kann nicht bereinigt werden"), [&] {
            if (const int removed = FDb->RemoveEndedBefore(cutoff))
                Log(lkInfo, QStringLiteral("Verlauf: %1 %2 vor mehr als %3 Tagen entfernt.")
                                .arg(removed)
                                .arg(removed == 1 ? QStringLiteral("Lauf") : QStringLiteral("Läufe"))
                                .arg(days));
        });
    });
}

const TRunRecord* TRunHistory::LastRun(const QString& title) const {
    const auto it = FLastRuns.constFind(title);
    return it == FLastRuns.constEnd() ? nullptr : &*it;
}

} // namespace vmc
