#include "vmc_runhistory.h"

#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_historydb.h"
#include "vmc_jobs.h"
#include "vmc_runentry.h"

#include <QPointer>

#include <QSet>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vmc {
namespace {

constexpr std::chrono::hours RemovalPeriod{24};

// A step that failed is tried again after a second, then after twice as long each time, at most a minute.
constexpr std::chrono::milliseconds FirstRetryPause{1000};
constexpr std::chrono::milliseconds LastRetryPause{60000};
// The rows that wait for the file in memory: beyond this many the oldest give way.
constexpr size_t MaxWaiting = 10000;
// The log and shared-memory files beside the database, which belong to it.
constexpr const char* Companions[] = {"-wal", "-shm"};

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

QString SqlReason(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QString Runs(size_t n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" Lauf") : QStringLiteral(" Läufe"));
}

} // namespace

TRunHistory::TRunHistory(const TJobStorage& settings, TEventLog& log, QObject* parent)
    : QObject(parent), FSettings(settings), FLog(log), FRetryPause(FirstRetryPause) {
    FDailyRemoval.setInterval(RemovalPeriod);
    connect(&FDailyRemoval, &QTimer::timeout, this, &TRunHistory::RemoveExpired);
    FRetry.setSingleShot(true);
    connect(&FRetry, &QTimer::timeout, &FWorker, [this] { WorkOff(); });
}

// What still waits gets one more try; what cannot be written then is named in the log.
TRunHistory::~TRunHistory() {
    if (!FThread.isRunning())
        return;
    QThread* owner = thread();
    OnWorker([this, owner] {
        FRetry.stop();
        WorkOff();
        FRetry.stop();
        FLeftAtEnd = FWaiting.size();
        FDb.reset();
        FRetry.moveToThread(owner);
        FWorker.moveToThread(owner);
        QThread::currentThread()->quit();
    });
    FThread.wait();
    if (FLeftAtEnd > 0)
        FLog.WriteLog(lkError, QStringLiteral("Der Verlauf %1 ist beim Programmende nicht verfügbar; %2 "
                                              "konnten nicht eingetragen werden.")
                                   .arg(Quoted(FFileName), Runs(FLeftAtEnd)));
}

// Of two jobs with one title, the first in the list takes the title's older runs.
TJobLinks JobLinks(const TJobList& jobs) {
    TJobLinks links;
    QSet<QString> titles;
    for (int i = 0; i < jobs.Count(); ++i) {
        const QString title = QString::fromStdString(jobs.Items(i)->Title);
        if (!titles.contains(title)) {
            titles.insert(title);
            links.append({title, QString::fromStdString(jobs.Items(i)->Id())});
        }
    }
    return links;
}

void TRunHistory::Open(const std::string& path, TOpenRows openRows) {
    FFileName = QString::fromStdString(path);
    FCloseDue = openRows == TOpenRows::CloseAsInterrupted;
    FLinks = JobLinks(FSettings.JobList());
    FWorker.moveToThread(&FThread);
    FRetry.moveToThread(&FThread);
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
// a second failure, or a damaged file that cannot be moved, switches the history off until the next start
// with one error entry. Any other failure leaves the file for a later try.
bool TRunHistory::Attempt(const QString& failure, const std::function<void()>& step) {
    for (bool retry = true; !FPath.empty(); retry = false) {
        try {
            NoticeChangedFile();
            if (!FDb)
                FDb = std::make_unique<THistoryDb>(FPath, FLinks);
            step();
            return true;
        } catch (const EHistoryError& e) {
            FDb.reset();
            if (retry && e.Damaged() && SetAside(SqlReason(e)))
                continue;
            if (e.Damaged()) {
                FPath.clear();
                FWaiting.clear();
                Log(lkError, QStringLiteral("Der Verlauf %1 %2: %3. Bis zum nächsten Programmstart werden "
                                            "keine Läufe aufgezeichnet.")
                                 .arg(Quoted(FFileName), failure, SqlReason(e)));
            } else if (!FBehind) {
                FBehind = true;
                Log(lkWarning,
                    QStringLiteral("Der Verlauf %1 %2: %3. Neue Läufe warten im Speicher und werden "
                                   "nachgetragen, sobald er wieder verfügbar ist.")
                        .arg(Quoted(FFileName), failure, SqlReason(e)));
            }
            return false;
        }
    }
    return false;
}

// The WAL and shared-memory files at the path belong to the file that is gone: SQLite would apply them to
// the next file there.
void TRunHistory::NoticeChangedFile() {
    const THistoryDb::TFileChange change = FDb ? FDb->FileChange() : THistoryDb::TFileChange::None;
    if (change == THistoryDb::TFileChange::None)
        return;
    FDb->Abandon();
    FDb.reset();
    if (change == THistoryDb::TFileChange::Emptied) {
        SetAside(QStringLiteral("die Datei wurde während des Betriebs geleert"));
        return;
    }
    for (const char* companion : Companions) {
        std::error_code ignored; // SQLite says so when it meets one that could not be removed
        std::filesystem::remove(FPath + companion, ignored);
    }
    Log(lkWarning, change == THistoryDb::TFileChange::Deleted
                       ? QStringLiteral("Der Verlauf %1 wurde während des Betriebs gelöscht; ein neuer "
                                        "Verlauf wurde angelegt.")
                             .arg(Quoted(FFileName))
                       : QStringLiteral("Der Verlauf %1 wurde während des Betriebs durch eine andere Datei "
                                        "ersetzt; die Läufe werden von nun an in sie eingetragen.")
                             .arg(Quoted(FFileName)));
}

void TRunHistory::OpenFile(const std::string& path) {
    FPath = path;
    FLoadDue = true;
    WorkOff();
}

// The WAL and shared-memory files belong to the damaged file and go with it, or SQLite would apply them to
// the new one. The name it is set aside under has the time of the program's clock.
bool TRunHistory::SetAside(const QString& reason) {
    const std::string aside = FPath + ".corrupt-" + FormatDateTime("yyyymmdd-hhnnss", Now());
    std::error_code error;
    std::filesystem::rename(FPath, aside, error);
    for (const char* companion : Companions) {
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
        const auto it = FLastRuns.constFind(run.FJobId);
        if (it == FLastRuns.constEnd() || it->FEndUtc < run.FEndUtc)
            FLastRuns.insert(run.FJobId, run);
    }
    emit LastRunsLoaded();
}

// A write joins those that wait, so that the rows reach the file in the order of the runs; the end of a
// run whose open row still waits takes that row's place.
void TRunHistory::Wait(TWaitingWrite write) {
    if (FPath.empty())
        return;
    const auto open = write.Kind != TWrite::End
                          ? FWaiting.end()
                          : std::find_if(FWaiting.begin(), FWaiting.end(), [&](const auto& w) {
                                return w.Kind == TWrite::Start && !w.Run.FJobId.isEmpty() &&
                                       w.Run.FJobId == write.Run.FJobId &&
                                       w.Run.FStartUtc == write.Run.FStartUtc;
                            });
    if (open != FWaiting.end())
        *open = std::move(write);
    else
        FWaiting.push_back(std::move(write));
    if (FWaiting.size() > MaxWaiting) {
        FWaiting.pop_front();
        if (FDropped++ == 0)
            Log(lkError, QStringLiteral("Der Verlauf %1 ist zu lange nicht verfügbar: mehr als %2 Läufe "
                                        "warten; die ältesten gehen verloren.")
                             .arg(Quoted(FFileName))
                             .arg(MaxWaiting));
    }
    if (!FRetry.isActive())
        WorkOff();
}

// Does what waits, in order, until a step fails; that is tried again after a pause, which doubles with
// each failure.
void TRunHistory::WorkOff() {
    bool done =
        !FLoadDue || Attempt(QStringLiteral("kann nicht geöffnet werden"), [this] { LoadLastRuns(); });
    if (FLoadDue && !done && !std::exchange(FLoadFailSaid, true))
        OnOwner([this] { emit LastRunsUnavailable(); });
    FLoadDue = FLoadDue && !done;
    while (done && !FWaiting.empty()) {
        done = Attempt(QStringLiteral("kann nicht geschrieben werden"), [this] { Store(FWaiting.front()); });
        if (done) {
            FCaughtUp += FWaiting.front().Kind == TWrite::End ? 1 : 0;
            FWaiting.pop_front();
        }
    }
    if (done) {
        CaughtUp();
    } else if (!FPath.empty()) {
        FRetry.start(FRetryPause);
        FRetryPause = std::min(FRetryPause * 2, LastRetryPause);
    }
}

// Each closed row is named in the log. None of this program's rows is in the file yet: they wait until
// the last results are loaded.
void TRunHistory::LoadLastRuns() {
    if (FCloseDue) {
        const QVector<TRunRecord> closed = FDb->CloseOpenRuns(ecInterrupted, MailInterruptedText());
        FCloseDue = false;
        const TOutcomeRules& rules = RulesOf(okInterrupted);
        for (const TRunRecord& run : closed)
            Log(rules.CompletionKind,
                QStringLiteral("Aufgabe \"%1\" (gestartet %2)")
                        .arg(run.FTitle, QString::fromStdString(
                                             FormatDateTime("dd.mm.yyyy hh:nn:ss", LocalOf(run.FStartUtc)))) +
                    OutcomeOf(run).CompletionTail());
    }
    const QVector<TRunRecord> last = FDb->LastRuns();
    OnOwner([this, last] { MergeLastRuns(last); });
}

void TRunHistory::Store(const TWaitingWrite& write) {
    if (write.Kind == TWrite::Mail) {
        FDb->SetMail(write.Run.FJobId, write.Run.FStartUtc, write.Run.FMail);
        return;
    }
    if (write.Kind == TWrite::Start) {
        TRunRecord open = write.Run;
        FDb->InsertOpen(open);
        return;
    }
    QVector<TRunRecord> rows{write.Run};
    FDb->Insert(rows);
    TRunRecord stored = rows.front();
    stored.FOutput.clear();
    OnOwner([this, stored] {
        const auto it = FLastRuns.find(stored.FJobId);
        if (it != FLastRuns.end() && it->FStartUtc == stored.FStartUtc)
            it->FId = stored.FId;
        emit Recorded(stored);
    });
}

void TRunHistory::CaughtUp() {
    if (!FBehind || FLoadDue || !FWaiting.empty())
        return;
    QString text = QStringLiteral("Der Verlauf %1 ist wieder verfügbar; %2 nachgetragen.")
                       .arg(Quoted(FFileName), Runs(FCaughtUp));
    if (FDropped > 0)
        text += QStringLiteral(" Verloren, weil zu viele warteten: %1.").arg(Runs(FDropped));
    Log(lkInfo, text);
    FBehind = false;
    FCaughtUp = 0;
    FDropped = 0;
    FRetryPause = FirstRetryPause;
}

void TRunHistory::RecordStart(const TRunRecord& run) {
    OnWorker([this, run] { Wait({run, TWrite::Start}); });
}

void TRunHistory::Record(const TRunRecord& run) {
    TRunRecord& last = FLastRuns[run.FJobId] = run;
    last.FOutput.clear(); // read from the file when asked for
    OnWorker([this, run] { Wait({run, TWrite::End}); });
}

// The outcome of a mail whose run still waits goes with the run's row.
void TRunHistory::SetMail(const QString& jobId, const QDateTime& startUtc, const QString& mail) {
    const auto it = FLastRuns.find(jobId);
    if (it != FLastRuns.end() && it->FStartUtc == startUtc)
        it->FMail = mail;
    emit MailSet(jobId, startUtc, mail);
    OnWorker([this, jobId, startUtc, mail] {
        for (TWaitingWrite& write : FWaiting)
            if (write.Kind == TWrite::End && write.Run.FJobId == jobId && write.Run.FStartUtc == startUtc) {
                write.Run.FMail = mail;
                return;
            }
        TWaitingWrite update{TRunRecord{}, TWrite::Mail};
        update.Run.FJobId = jobId;
        update.Run.FStartUtc = startUtc;
        update.Run.FMail = mail;
        Wait(std::move(update));
    });
}

// While rows wait, the ones in the range are shown with those read from the file.
void TRunHistory::RequestRuns(const QDateTime& fromUtc, const QDateTime& toUtc) {
    if (!FThread.isRunning()) {
        OnOwner([this, fromUtc, toUtc] { emit RunsLoaded(fromUtc, toUtc, {}); });
        return;
    }
    OnWorker([this, fromUtc, toUtc] {
        QVector<TRunRecord> runs;
        if (Attempt(QStringLiteral("kann nicht gelesen werden"),
                    [&] { runs = FDb->RunsBetween(fromUtc, toUtc); }))
            CaughtUp();
        AddWaitingRuns(runs, fromUtc, toUtc);
        OnOwner([this, fromUtc, toUtc, runs] { emit RunsLoaded(fromUtc, toUtc, runs); });
    });
}

void TRunHistory::RequestRun(const TRunQuery& query, QObject* receiver,
                             std::function<void(const std::optional<TRunRecord>&)> done) {
    QPointer<QObject> guard(receiver);
    auto answer = [this, guard, done = std::move(done)](const std::optional<TRunRecord>& run) {
        OnOwner([guard, done, run] {
            if (guard)
                done(run);
        });
    };
    if (!FThread.isRunning())
        return answer(std::nullopt);
    OnWorker([this, query, answer] {
        std::optional<TRunRecord> run;
        if (Attempt(QStringLiteral("kann nicht gelesen werden"), [&] {
                run = query.RunId > 0 ? FDb->RunById(query.RunId) : FDb->RunOfJob(query.JobId, query.Before);
            }))
            CaughtUp();
        answer(run);
    });
}

void TRunHistory::AddWaitingRuns(QVector<TRunRecord>& runs, const QDateTime& fromUtc,
                                 const QDateTime& toUtc) const {
    const qsizetype stored = runs.size();
    for (const TWaitingWrite& write : FWaiting)
        if (write.Kind == TWrite::End && write.Run.FEndUtc >= fromUtc && write.Run.FStartUtc < toUtc)
            runs.append(write.Run);
    if (runs.size() > stored)
        std::stable_sort(runs.begin(), runs.end(),
                         [](const TRunRecord& a, const TRunRecord& b) { return a.FStartUtc < b.FStartUtc; });
}

void TRunHistory::RemoveExpired() {
    const int days = FSettings.HistoryDays;
    const QDateTime cutoff = UtcOf(Now()).addDays(-days);
    OnWorker([this, cutoff, days] {
        const bool done = Attempt(QStringLiteral("kann nicht bereinigt werden"), [&] {
            if (const int removed = FDb->RemoveEndedBefore(cutoff))
                Log(lkInfo, QStringLiteral("Verlauf: %1 vor mehr als %2 Tagen entfernt.")
                                .arg(Runs(static_cast<size_t>(removed)))
                                .arg(days));
        });
        if (done)
            CaughtUp();
    });
}

const TRunRecord* TRunHistory::LastRun(const QString& jobId) const {
    const auto it = FLastRuns.constFind(jobId);
    return it == FLastRuns.constEnd() ? nullptr : &*it;
}

} // namespace vmc
