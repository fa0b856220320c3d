// The job list for a terminal or a script, with the next run and the last result the window shows. Whether a
// job is overdue comes from the log file, the only record of it that outlives a run of the program.
#include "vmc_clicommands.h"
#include "vmc_clock.h"
#include "vmc_conditionwatch.h"
#include "vmc_eventlog.h"
#include "vmc_historydb.h"
#include "vmc_instance.h"
#include "vmc_jobfile.h"
#include "vmc_nextrunplan.h"
#include "vmc_paths.h"
#include "vmc_retryplan.h"
#include "vmc_runentry.h"
#include "vmc_runhistory.h"
#include "vmc_schedtext.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace vmc {
namespace {

const QString Unknown = QStringLiteral("–");

// The entries that begin and end a job's silence, after its quoted title.
const QString OverdueStart = QStringLiteral("\" ist überfällig seit ");
const QString OverdueEnd = QStringLiteral("\" ist wieder erfolgreich gelaufen und nicht mehr überfällig.");

struct TListResults {
    QHash<QString, TRunRecord> LastRuns;  // job id -> its latest run
    QHash<QString, QString> Outcomes;     // job id -> the outcome of its latest run, as the window words it
    QHash<QString, QString> OverdueSince; // title -> since when it is overdue, for the jobs that are
};

// The run history is only read: a data folder without one stays without.
void ReadOutcomes(const TJobList& jobs, TListResults& results) {
    const std::string path = HistoryFilePath();
    if (!std::filesystem::exists(path))
        return;
    try {
        THistoryDb history(path, JobLinks(jobs));
        for (const TRunRecord& run : history.LastRuns()) {
            results.LastRuns.insert(run.FJobId, run);
            results.Outcomes.insert(run.FJobId, ResultText(run));
        }
    } catch (const EHistoryError& e) {
        PrintError(QString::fromStdString(path + ": " + e.what()));
    }
}

void ReadOverdue(TListResults& results) {
    QFile log(QString::fromStdString(DataFilePath(".log")));
    if (!log.open(QIODevice::ReadOnly))
        return;
    const QString start = QStringLiteral("] Aufgabe \"");
    while (!log.atEnd()) {
        const QString line = QString::fromUtf8(log.readLine()).trimmed();
        const qsizetype from = line.indexOf(start);
        if (from < 0)
            continue;
        const QString rest = line.mid(from + start.size());
        if (const qsizetype end = rest.indexOf(OverdueStart); end >= 0)
            results.OverdueSince.insert(rest.left(end),
                                        rest.mid(end + OverdueStart.size()).section(u':', 0, 2));
        else if (rest.endsWith(OverdueEnd))
            results.OverdueSince.remove(rest.left(rest.size() - OverdueEnd.size()));
    }
}

TListResults LastResults(const TJobList& jobs) {
    TListResults results;
    ReadOutcomes(jobs, results);
    ReadOverdue(results);
    return results;
}

// An overdue job's last result is its silence.
QString LastResultText(const TScheduledJob& job, const TListResults& results) {
    const QString title = QString::fromStdString(job.Title);
    if (results.OverdueSince.contains(title))
        return QStringLiteral("überfällig seit ") + results.OverdueSince.value(title);
    return results.Outcomes.value(QString::fromStdString(job.Id()), Unknown);
}

// The job file does not keep a series of repetitions: the scheduler that ran the failed run repeats it for
// as long as it runs. So the repetition is read off the job's last run when a scheduler runs that started
// before that run ended.
void TakeRepetition(TScheduledJob& job, const TListResults& results, std::optional<int64_t> schedulerSince) {
    const auto last = results.LastRuns.constFind(QString::fromStdString(job.Id()));
    if (last == results.LastRuns.constEnd() || !schedulerSince ||
        *schedulerSince > last->FEndUtc.toMSecsSinceEpoch() || !OutcomeOf(*last).Rules().FailureReactions)
        return;
    job.FAttempt = last->FAttempt;
    PlanRetry(job, LocalOf(last->FEndUtc));
}

// A start-up job's next run depends on the start of the scheduler, which this command does not know. Nor
// does it know since when a running scheduler lets a run wait: it asks the services itself whether a due
// run waits, and for what.
TNextRun KnownNextRun(const TScheduledJob& job, const TConditionState& conditions) {
    return job.Frequency == frStartUp && job.FRetryDue == 0 ? TNextRun{} : NextRun(job, Now(), &conditions);
}

QJsonValue JsonTime(TDateTime value) {
    return value > 0 ? QJsonValue(QString::fromStdString(DateTimeToFileText(value))) : QJsonValue();
}

QJsonValue Optional(const QHash<QString, QString>& values, const QString& key) {
    return values.contains(key) ? QJsonValue(values.value(key)) : QJsonValue();
}

QJsonValue WaitingFor(const TNextRun& next) {
    return next.Reason == nrWaiting ? QJsonValue(QString::fromUtf8(ConditionKey(next.WaitingFor)))
                                    : QJsonValue();
}

QJsonObject JsonRow(const TScheduledJob& job, const TListResults& results,
                    const TConditionState& conditions) {
    const QString title = QString::fromStdString(job.Title);
    const TNextRun next = KnownNextRun(job, conditions);
    return {{"title", title},
            {"active", job.Active},
            {"schedule", QString::fromStdString(ScheduleDescription(job))},
            {"nextRun", JsonTime(next.Shown())},
            {"nextRunReason", QString::fromUtf8(NextRunReasonKey(next.Reason))},
            {"waitingFor", WaitingFor(next)},
            {"lastRun", JsonTime(job.LastRun())},
            {"lastResult", Optional(results.Outcomes, QString::fromStdString(job.Id()))},
            {"overdueSince", Optional(results.OverdueSince, title)}};
}

QString TimeText(TDateTime value) {
    return value > 0 ? QString::fromStdString(RelativeTimeText(value)) : Unknown;
}

QString NextRunText(const TScheduledJob& job, const TConditionState& conditions) {
    const TNextRun next = KnownNextRun(job, conditions);
    return next.Time > 0 || next.Reason == nrEvent || next.Reason == nrWaiting
               ? QString::fromStdString(vmc::NextRunText(next, job))
               : Unknown;
}

// A title may hold anything the job file can carry; on a terminal it is shown as the log shows it, so
// that it can neither break the table nor send escape sequences. JSON escapes such characters itself.
QStringList TextRow(const TScheduledJob& job, const TListResults& results,
                    const TConditionState& conditions) {
    const QString title = QString::fromStdString(job.Title);
    return {OneLineText(title), QString::fromStdString(ScheduleDescription(job)),
            NextRunText(job, conditions), TimeText(job.LastRun()), LastResultText(job, results)};
}

void PrintTable(const QList<QStringList>& rows) {
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c + 1 < row.size(); ++c)
            line += row[c].leftJustified(widths[c] + 2);
        PrintOut(line + row.last());
    }
}

} // namespace

int ListJobs(bool json) {
    TJobStorage storage;
    const bool complete = LoadJobFile(storage);
    const TListResults results = LastResults(storage.JobList());
    const TJobList& jobs = storage.JobList();
    const std::optional<int64_t> schedulerSince = InstanceHeldSince(InstanceName);
    for (int i = 0; i < jobs.Count(); ++i)
        TakeRepetition(*jobs.Items(i), results, schedulerSince);
    TConditionWatcher conditions;
    for (int i = 0; i < jobs.Count(); ++i)
        if (HasConditions(*jobs.Items(i))) {
            conditions.ReadNow(QDBusConnection::systemBus());
            break;
        }
    if (json) {
        QJsonArray rows;
        for (int i = 0; i < jobs.Count(); ++i)
            rows.append(JsonRow(*jobs.Items(i), results, conditions));
        std::fputs(QJsonDocument(rows).toJson().constData(), stdout);
    } else {
        QList<QStringList> rows{{"Aufgabe", "Zeitplan", "Nächster Lauf", "Letzter Lauf", "Letztes Ergebnis"}};
        for (int i = 0; i < jobs.Count(); ++i)
            rows.append(TextRow(*jobs.Items(i), results, conditions));
        PrintTable(rows);
    }
    return complete ? ExitOk : ExitJobFile;
}

} // namespace vmc
