// The job list for a terminal or a script. The last result comes from the log file, the only record of
// outcomes that outlives a run of the program.
#include "vmc_clicommands.h"
#include "vmc_eventlog.h"
#include "vmc_jobfile.h"
#include "vmc_nextrun.h"
#include "vmc_paths.h"
#include "vmc_schedtext.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstdio>

namespace vmc {
namespace {

const QString Unknown = QStringLiteral("–");

// The endings of the entries that report a run's outcome, after the job's quoted title.
constexpr std::array OutcomeTails{"\" beendet mit ", "\" nach max. Wartezeit abgebrochen",
                                  "\" wird bereits ausgeführt."};

// Title -> the outcome of its latest reported run, as its log entry words it.
QHash<QString, QString> LastResults() {
    QHash<QString, QString> results;
    QFile log(QString::fromStdString(DataFilePath(".log")));
    if (!log.open(QIODevice::ReadOnly))
        return results;
    const QString start = QStringLiteral("] Aufgabe \"");
    while (!log.atEnd()) {
        const QString line = QString::fromUtf8(log.readLine()).trimmed();
        const qsizetype from = line.indexOf(start);
        if (from < 0)
            continue;
        const QString rest = line.mid(from + start.size());
        for (const char* tail : OutcomeTails) {
            const qsizetype end = rest.lastIndexOf(QString::fromUtf8(tail));
            if (end >= 0) {
                results.insert(rest.left(end), rest.mid(end + 2));
                break;
            }
        }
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
