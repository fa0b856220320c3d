// The lists' pop-up menus and filters in the main window. The job list's menu offers the job commands with
// the states the window gives them and the job's row on the history page; the log's copies entries as the
// log file has them and goes to the job an entry names.
#include "vmc_main.h"

#include "vl_filteredit.h"
#include "vmc_historypage.h"
#include "vmc_joblist.h"
#include "vmc_jobs.h"
#include "vmc_loglist.h"
#include "vmc_timeline.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTabWidget>

namespace vmc {
namespace {

QAction* AddAction(QMenu* menu, const char* name, const QString& caption, const QString& hint) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setStatusTip(hint);
    return action;
}

// The row under the pointer is the one the menu is about; a keyboard's menu key opens it on the focused
// row, which it finds there as well.
void ChooseRowAt(TvmListView& list, const QPoint& pos, bool keepSelected) {
    const QModelIndex at = list.indexAt(pos);
    if (at.isValid() && !(keepSelected && list.selectionModel()->isRowSelected(at.row())))
        list.FocusRow(at.row());
}

} // namespace

void TwVelmorCronMain::CreateListMenus() {
    const TMainActions& a = *FActions;
    pmJobs = new QMenu(this);
    pmJobs->setObjectName("pmJobs");
    pmJobs->addActions({a.acJobNew, a.acJobEdit, a.acJobDelete, a.acJobLastRun});
    pmJobs->addSeparator();
    pmJobs->addActions({a.acJobExecute, a.acJobAbort});
    pmJobs->addSeparator();
    pmJobs->addAction(a.acJobSuspended);
    pmJobs->addSeparator();
    acJobHistory = AddAction(pmJobs, "acJobHistory", "&Verlauf anzeigen",
                             "Die Läufe der markierten Aufgabe auf der Seite „Verlauf“ zeigen.");
    connect(acJobHistory, &QAction::triggered, this, &TwVelmorCronMain::acJobHistoryExecute);
    stJobs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(stJobs, &QWidget::customContextMenuRequested, this, &TwVelmorCronMain::pmJobsPopup);

    pmLog = new QMenu(this);
    pmLog->setObjectName("pmLog");
    acLogCopy =
        AddAction(pmLog, "acLogCopy", "&Kopieren", "Die markierten Einträge in die Zwischenablage kopieren.");
    acLogCopy->setShortcut(QKeySequence::Copy);
    acLogCopy->setShortcutContext(Qt::WidgetShortcut);
    stLog->addAction(acLogCopy);
    acLogCopyAll = AddAction(pmLog, "acLogCopyAll", "&Alles kopieren",
                             "Alle angezeigten Einträge in die Zwischenablage kopieren.");
    pmLog->addSeparator();
    acLogGoToJob = AddAction(pmLog, "acLogGoToJob", "&Zur Aufgabe",
                             "Die Aufgabe, die der Eintrag nennt, in der Aufgabenliste markieren.");
    // Ctrl+C copies without the menu, so the command follows the selection itself.
    const auto copyable = [this] { acLogCopy->setEnabled(stLog->SelectedRow() >= 0); };
    connect(stLog->selectionModel(), &QItemSelectionModel::selectionChanged, this, copyable);
    copyable();
    connect(acLogCopy, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(stLog->SelectedLines()); });
    connect(acLogCopyAll, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(stLog->ShownLines()); });
    connect(acLogGoToJob, &QAction::triggered, this, &TwVelmorCronMain::acLogGoToJobExecute);
    stLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(stLog, &QWidget::customContextMenuRequested, this, &TwVelmorCronMain::pmLogPopup);

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setObjectName("scFilter");
    connect(find, &QShortcut::activated, this, &TwVelmorCronMain::FocusFilter);
}

// The cursor goes in with the text selected, so that typing replaces it.
void TwVelmorCronMain::FocusFilter() {
    QWidget* page = pcMain->currentWidget();
    QLineEdit* filter = page == tsTasklist  ? edJobFilter
                        : page == tsLog     ? edLogFilter
                        : page == tsHistory ? &pnHistory->Filter()
                                            : nullptr;
    if (!filter)
        return;
    filter->setFocus(Qt::ShortcutFocusReason);
    filter->selectAll();
}

// A run started by the tick since the selection changed is taken into account.
void TwVelmorCronMain::pmJobsPopup(const QPoint& pos) {
    ChooseRowAt(*stJobs, pos, false);
    UpdateJobActions();
    acJobHistory->setEnabled(SelectedJob() != nullptr);
    pmJobs->popup(stJobs->viewport()->mapToGlobal(pos));
}

// A click into a selection of several entries keeps it, for the copy.
void TwVelmorCronMain::pmLogPopup(const QPoint& pos) {
    ChooseRowAt(*stLog, pos, true);
    acLogCopyAll->setEnabled(stLog->LastShownRow() >= 0);
    acLogGoToJob->setEnabled(JobNamedInLog() != nullptr);
    pmLog->popup(stLog->viewport()->mapToGlobal(pos));
}

// The history knows runs of jobs older than their ids by their titles only.
void TwVelmorCronMain::acJobHistoryExecute() {
    const TScheduledJob* job = SelectedJob();
    if (!job)
        return;
    const QString id = QString::fromStdString(job->Id());
    const QString title = QString::fromStdString(job->Title);
    const TTimelineRows& rows = pnHistory->Timeline().Rows();
    pnHistory->SelectJob(rows.RowOf(id) < 0 && rows.RowOf(title) >= 0 ? title : id);
    pcMain->setCurrentWidget(tsHistory);
}

// Titles need not be unique; the first job with the title is the one meant.
const TScheduledJob* TwVelmorCronMain::JobNamedInLog() const {
    const QString title = stLog->SelectedJobTitle();
    if (title.isEmpty())
        return nullptr;
    const TJobList& jobs = FSystem.Storage().JobList();
    for (int i = 0; i < jobs.Count(); ++i)
        if (QString::fromStdString(jobs.Items(i)->Title) == title)
            return jobs.Items(i);
    return nullptr;
}

void TwVelmorCronMain::acLogGoToJobExecute() {
    const TScheduledJob* job = JobNamedInLog();
    if (!job)
        return;
    pcMain->setCurrentWidget(tsTasklist);
    stJobs->SelectJob(job->Index());
    stJobs->scrollTo(stJobs->currentIndex());
    stJobs->setFocus();
}

} // namespace vmc
