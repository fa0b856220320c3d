#include "vmc_jobrows.h"

#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_jobs.h"
#include "vmc_jobthread.h"
#include "vmc_logrows.h"
#include "vmc_nextrunplan.h"
#include "vmc_schedtext.h"
#include "vmc_scheduler.h"
#include "vmc_titleorder.h"

#include <QFont>

namespace vmc {
namespace {

const QColor RunningColor(255, 204, 204);
const QColor SuspendedColor(238, 238, 238);
const QColor ActiveColor(204, 255, 204);
const QColor InactiveColor(238, 238, 255);

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

QString ClockText(TDateTime value) {
    return Text(FormatDateTime("hh:nn:ss", value));
}

QString NextRunText(const TScheduledJob& job) {
    if (job.IsRunning())
        return QStringLiteral("(wird ausgeführt)");
    if (job.FSuspended)
        return QStringLiteral("(ausgesetzt)");
    if (!job.Active)
        return QStringLiteral("(inaktiv)");
    const TNextRun next = NextRun(job, Now());
    if (job.Frequency == frStartUp && next.Reason == nrSchedule)
        return ClockText(next.Time);
    return Text(vmc::NextRunText(next, job));
}

QString LastRunText(const TScheduledJob& job) {
    QString text = Text(RelativeTimeText(job.LastRun()));
    if (job.IsRunning() && job.MaxTimeOut > 0)
        text += QStringLiteral(" -> ") + ClockText(TimeOutMoment(job));
    return text;
}

const TRunRecord* LastResult(const TScheduledJob& job, const TRunHistory& history) {
    return history.LastRun(Text(job.Id()));
}

QString LastResultText(const TScheduledJob& job, const TScheduler& scheduler) {
    if (const TDateTime since = scheduler.OverdueSince(job); since > 0)
        return QStringLiteral("überfällig seit ") + Text(FormatDateTime("dd.mm.yyyy hh:nn", since));
    const TRunRecord* run = LastResult(job, scheduler.History());
    return run ? ResultText(*run) : QString();
}

// Jobs without a result come first, then the results from good to bad, failures by their exit code.
int ResultRank(const TRunRecord* run) {
    return run ? static_cast<int>(ResultOf(*run)) + 1 : 0;
}

template <typename T> int CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareResults(const TRunRecord* a, const TRunRecord* b) {
    if (const int byRank = CompareValues(ResultRank(a), ResultRank(b)))
        return byRank;
    return a && b ? CompareValues(a->FExitCode, b->FExitCode) : 0;
}

QFont RowFont(const TScheduledJob& job) {
    QFont font;
    font.setBold(job.IsRunning());
    font.setItalic(!job.IsRunning() && !job.Active);
    return font;
}

} // namespace

QString JobCellText(const TScheduledJob& job, int column, const TScheduler& scheduler) {
    switch (column) {
    case jcName:
        return Text(job.Title);
    case jcSchedule:
        return Text(ScheduleDescription(job));
    case jcNextRun:
        return NextRunText(job);
    case jcLastRun:
        return LastRunText(job);
    case jcLastResult:
        return LastResultText(job, scheduler);
    default:
        return {};
    }
}

QColor JobRowColor(const TScheduledJob& job) {
    if (job.IsRunning())
        return RunningColor;
    if (job.FSuspended)
        return SuspendedColor;
    return job.Active ? ActiveColor : InactiveColor;
}

TJobRows::TJobRows(TJobStorage& storage, const TScheduler& scheduler, QObject* parent)
    : TvmRowModel({QStringLiteral("Name"), QStringLiteral("Geplante Ausführung"),
                   QStringLiteral("Nächste Laufzeit"), QStringLiteral("Letzte Laufzeit"),
                   QStringLiteral("Letztes Ergebnis")},
                  parent),
      FStorage(storage), FScheduler(scheduler) {}

TScheduledJob* TJobRows::Job(int row) const {
    return row >= 0 && row < rowCount() ? JobAt(RowData(row)) : nullptr;
}

bool TJobRows::RowMatches(int row, const QString& needle) const {
    const TScheduledJob* job = Job(row);
    if (!job)
        return false;
    for (const std::string* text : {&job->Title, &job->Command, &job->Parameters})
        if (Text(*text).contains(needle, Qt::CaseInsensitive))
            return true;
    return Text(ScheduleDescription(*job)).contains(needle, Qt::CaseInsensitive);
}

TScheduledJob* TJobRows::JobAt(int32_t index) const {
    const TJobList& jobs = FStorage.JobList();
    return index >= 0 && index < jobs.Count() ? jobs.Items(index) : nullptr;
}

QVariant TJobRows::CellData(int32_t data, int column, int role) const {
    TScheduledJob* job = JobAt(data);
    if (!job)
        return role == Qt::BackgroundRole ? QVariant(QColor(Qt::white)) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return JobCellText(*job, column, FScheduler);
    case Qt::DecorationRole:
        return Decoration(*job, column);
    case Qt::BackgroundRole:
        return CellColor(*job, column);
    case Qt::FontRole:
        return RowFont(*job);
    default:
        return {};
    }
}

// The last result shows in the colour of the log entry it resembles; every other cell in the row's. An
// overdue job's whole row has the colour of the warning the log gives it.
QColor TJobRows::CellColor(const TScheduledJob& job, int column) const {
    if (FScheduler.OverdueSince(job) > 0)
        return LogKindColor(lkWarning);
    const TRunRecord* run = column == jcLastResult ? LastResult(job, FScheduler.History()) : nullptr;
    return run ? LogKindColor(ResultColourKind(ResultOf(*run))) : JobRowColor(job);
}

QVariant TJobRows::Decoration(TScheduledJob& job, int column) const {
    if (column != jcName)
        return {};
    return FIcons.Image(FIcons.ImageIndex(job), !job.Active);
}

int TJobRows::CompareRows(int32_t a, int32_t b, int column) const {
    const TScheduledJob* ja = JobAt(a);
    const TScheduledJob* jb = JobAt(b);
    if (!ja || !jb || column < 0 || column >= jcCount)
        return CompareValues(a, b);
    switch (column) {
    case jcName:
        return CompareTitles(ja->Title, jb->Title);
    case jcSchedule:
        return CompareTitles(ScheduleDescription(*ja), ScheduleDescription(*jb));
    case jcNextRun: {
        const TDateTime now = Now();
        return CompareValues(NextRun(*ja, now).Time, NextRun(*jb, now).Time);
    }
    case jcLastResult:
        return CompareResults(LastResult(*ja, FScheduler.History()), LastResult(*jb, FScheduler.History()));
    default:
        return CompareValues(ja->LastRun(), jb->LastRun());
    }
}

} // namespace vmc
