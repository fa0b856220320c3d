// The job list for a terminal or a script, with the next run and the last result the window shows.
#include "vmc_clicommands.h"
#include "vmc_eventlog.h"
#include "vmc_historydb.h"
#include "vmc_jobfile.h"
#include "vmc_nextrun.h"
#include "vmc_paths.h"
#include "vmc_schedtext.h"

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

// Title -> the outcome of its latest run, in the words of the window's job list. The run history is
// only read: a data folder without one stays without.
QHash<QString, QString> LastResults() {
    QHash<QString, QString> results;
    const std::string path = HistoryFilePath();
    if (!std::filesystem::exists(path))
        return results;
    try {
        THistoryDb history(path);
        for (const TRunRecord& run : history.LastRuns())
            results.insert(run.FTitle, ResultText(run));
    } catch (const EHistoryError& e) {
        PrintError(QString::fromStdString(path + ": " + e.what()));
    }
    return results;
}

// A start-up job's next run depends on the start of the scheduler, which this command does not know.
TDateTime KnownNextRun(const TScheduledJob& job) {
    return job.Frequency == frStartUp ? 0 : NextRunTime(job);
}

QJsonValue JsonTime(TDateTime value) {
    return value > 0 ? QJsonValue(QString::fromStdString(DateTimeToFileText(value))) : QJsonValue();
}

QJsonObject JsonRow(const TScheduledJob& job, const QHash<QString, QString>& results) {
    const QString title = QString::fromStdString(job.Title);
    return {{"title", title},
            {"active", job.Active},
            {"schedule", QString::fromStdString(ScheduleDescription(job))},
            {"nextRun", JsonTime(KnownNextRun(job))},
            {"lastRun", JsonTime(job.LastRun())},
            {"lastResult", results.contains(title) ? QJsonValue(results.value(title)) : QJsonValue()}};
}

QString TimeText(TDateTime value) {
    return value > 0 ? QString::fromStdString(RelativeTimeText(value)) : Unknown;
}

// A title may hold anything the job file can carry; on a terminal it is shown as the log shows it, so
// that it can neither break the table nor send escape sequences. JSON escapes such characters itself.
QStringList TextRow(const TScheduledJob& job, const QHash<QString, QString>& results) {
    const QString title = QString::fromStdString(job.Title);
    return {OneLineText(title), QString::fromStdString(ScheduleDescription(job)), TimeText(KnownNextRun(job)),
            TimeText(job.LastRun()), results.value(title, Unknown)};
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
    const QHash<QString, QString> results = LastResults();
    const TJobList& jobs = storage.JobList();
    if (json) {
        QJsonArray rows;
        for (int i = 0; i < jobs.Count(); ++i)
            rows.append(JsonRow(*jobs.Items(i), results));
        std::fputs(QJsonDocument(rows).toJson().constData(), stdout);
    } else {
        QList<QStringList> rows{{"Aufgabe", "Zeitplan", "Nächster Lauf", "Letzter Lauf", "Letztes Ergebnis"}};
        for (int i = 0; i < jobs.Count(); ++i)
            rows.append(TextRow(*jobs.Items(i), results));
        PrintTable(rows);
    }
    return complete ? ExitOk : ExitJobFile;
}

} // namespace vmc
