#include "vmc_joblist.h"

#include "vmc_datetime.h"
#include "vmc_jobrows.h"
#include "vmc_jobs.h"
#include "vmc_runhistory.h"
#include "vmc_schedtext.h"
#include "vmc_scheduler.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace vmc {
namespace {

// The texts of a job as users commonly set one up: on working days during office hours, running now
// with a maximum run time; the dates and weekdays are the widest there are.
std::vector<TvmColumnDefault> JobColumnDefaults() {
    TJobList sample;
    TScheduledJob& job = *sample.Add();
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays({wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday});
    job.StartTime = EncodeTime(8, 0, 0, 0);
    job.EndTime = EncodeTime(18, 0, 0, 0);
    job.Interval = 15;
    return {{200, {QStringLiteral("Sicherung der eigenen Dokumente")}, true},
            {200, {QString::fromStdString(ScheduleDescription(job))}},
            {120,
             {QStringLiteral("(wird ausgeführt)"), QStringLiteral("Donnerstag 14:30"),
              QStringLiteral("Mo., 28.08. 14:30")}},
            {120, {QStringLiteral("Mo., 28.08. 14:30 -> 15:00:00")}},
            {110, {QStringLiteral("Zeitüberschreitung"), QStringLiteral("Fehler (255)")}}};
}

} // namespace

TJobListView::TJobListView(TJobStorage& storage, const TScheduler& scheduler, QWidget* parent)
    : TvmListView(parent), FStorage(storage), FRows(std::make_unique<TJobRows>(storage, scheduler)) {
    setObjectName(QStringLiteral("stJobs"));
    setIconSize(QSize(TJobIcons::IconSize, TJobIcons::IconSize));
    setModel(FRows.get());
    SetColumnDefaults(JobColumnDefaults());
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TJobListView::SelectionChanged);
    // The last results come from the history file after the list was built and sorted.
    connect(&scheduler.History(), &TRunHistory::LastRunsLoaded, this, &TJobListView::SortNow);
}

TJobListView::~TJobListView() {
    setModel(nullptr); // the model goes before the view's base, which would still watch it
}

void TJobListView::Rebuild() {
    BeginUpdate();
    FRows->Clear();
    for (int index = 0; index < FStorage.JobList().Count(); ++index)
        FRows->AppendRow(index);
    EndUpdate();
}

void TJobListView::AddJobRow() {
    // The row is sorted into place at the end of the update, once the model has told every listener of
    // it: sorting from within that message would move rows under the listeners still to be told.
    BeginUpdate();
    FRows->AppendRow(FStorage.JobList().Count() - 1);
    EndUpdate();
}

void TJobListView::DeleteJobRow(int index) {
    const int row = FRows->FindRow(index);
    if (row < 0)
        return;
    BeginUpdate();
    const int next = ShownNeighbour(row);
    const int32_t nextIndex = next >= 0 ? FRows->RowData(next) : -1;
    FRows->RemoveRow(row);
    for (int r = 0; r < FRows->rowCount(); ++r)
        if (FRows->RowData(r) > index)
            FRows->SetRowData(r, FRows->RowData(r) - 1);
    SelectJob(nextIndex > index ? nextIndex - 1 : nextIndex);
    EndUpdate();
}

int TJobListView::SelectedJobIndex() const {
    const int row = FocusedRow();
    return row >= 0 ? FRows->RowData(row) : -1;
}

TScheduledJob* TJobListView::SelectedJob() const {
    return FRows->Job(FocusedRow());
}

void TJobListView::SelectJob(int index) {
    FocusRow(index >= 0 ? FRows->FindRow(index) : -1);
}

void TJobListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit EditRequested();
        return;
    case Qt::Key_Insert:
        emit NewRequested();
        return;
    case Qt::Key_Delete:
        emit DeleteRequested();
        return;
    default:
        TvmListView::keyPressEvent(event);
    }
}

void TJobListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit EditRequested();
    else
        TvmListView::mouseDoubleClickEvent(event);
}

} // namespace vmc
