// The main window's construction, start-up, close, end and destruction, and how it shows the scheduler.
#include "vmc_main.h"

#include "vl_artwork.h"
#include "vl_filteredit.h"
#include "vl_inifile.h"
#include "vl_message.h"
#include "vl_projinfo.h"
#include "vmc_addresses.h"
#include "vmc_cmdline.h"
#include "vmc_cronsystem.h"
#include "vmc_endsignals.h"
#include "vmc_historypage.h"
#include "vmc_jobfile.h"
#include "vmc_joblist.h"
#include "vmc_layout.h"
#include "vmc_loglist.h"
#include "vmc_paths.h"
#include "vmc_runentry.h"
#include "vmc_tray.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vmc {
namespace {

const QString TrayNotice = QStringLiteral(
    "Das Programm wird durch das Schließen des Hauptfensters nicht beendet, sondern nur in die Taskleiste "
    "verkleinert. Wenn Sie das Programm beenden möchten, wählen Sie den Befehl \"Beenden\" im Menü "
    "\"Datei\".");

QString Quoted(const std::string& text) {
    return "\"" + QString::fromStdString(text) + "\"";
}

// An open dialog keeps its own event loop going, and the end with it, until somebody answers; at the end
// of a session nobody may be there to do so.
void CloseDialogs() {
    // The active modal widget is asked for anew on each pass, because rejecting a message box may
    // uncover the dialog that opened it. A modal widget that is no QDialog ends the loop.
    while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialog->reject();
        if (QApplication::activeModalWidget() == dialog)
            return; // it refuses to close; the end must not wait for it
    }
}

QWidget* CreatePage(QTabWidget* pages, const char* name, const QString& caption,
                    std::initializer_list<QWidget*> content) {
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout gives each widget the page as its parent, so widgets created without one are
    // owned from here on. They stand from top to bottom in the order of the list.
    for (QWidget* widget : content)
        layout->addWidget(widget);
    pages->addTab(page, caption);
    return page;
}

const QString SchedulerOnText = QStringLiteral("Aufgabenplaner aktiviert");
const QString SchedulerOffText = QStringLiteral("Aufgabenplaner angehalten");

// The panel keeps its design width where the texts it shows fit in it; a desktop theme's larger font
// widens it, so that no text is cut.
QLabel* CreatePanel(QStatusBar* bar, const char* name, int width, const QStringList& texts) {
    // With an empty list value(0) gives an empty text, so such a panel starts blank and keeps the
    // given width.
    auto* panel = new QLabel(texts.value(0), bar);
    panel->setObjectName(name);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // Both sides of frame and margin plus one average character. With a frame of 1, no margin and
    // a character of 7 this is 9: a text of 150 needs 159 and leaves a width of 170 alone, one of
    // 180 widens the panel to 189.
    const int frame = 2 * panel->frameWidth() + 2 * panel->margin() + panel->fontMetrics().averageCharWidth();
    for (const QString& text : texts)
        width = std::max(width, panel->fontMetrics().horizontalAdvance(text) + frame);
    panel->setFixedWidth(width);
    bar->addWidget(panel);
    return panel;
}

} // namespace

// The order matters: FormCreate fills the controls and may show a message with its own event loop,
// so the controls must exist and the end requests be connected before it.
TwVelmorCronMain::TwVelmorCronMain(TCronSystem& system, const QStringList& arguments, TEndSignals* endSignals,
                                   QWidget* parent)
    : QMainWindow(parent), FSystem(system) {
    CreateControls();
    ConnectEndRequests(endSignals);
    FormCreate(arguments);
}

// Saving happens in the destructor's body because the settings store, the lists and the tool bars
// still exist there; members and child widgets go afterwards.
TwVelmorCronMain::~TwVelmorCronMain() {
    FormDestroy();
}

// The steps build on each other. The actions come first, as tool bars, menus and tray show them;
// the tool bars come before the menus, whose bar sits in tbMenue; ConnectActions comes last, since
// it needs the pages, the tray icon and the project information.
void TwVelmorCronMain::CreateControls() {
    setObjectName("wVelmorCronMain");
    setWindowTitle("velmorCron");
    setWindowIcon(ProgramIconSet());
    // The size for a start without a saved placement. Its width is also the least that the fitting
    // of the window to the job columns goes down to, unless the screen is narrower.
    resize(783, 540);
    // Every tool bar stays reachable through the view menu; the menu bar's bar cannot be closed.
    setContextMenuPolicy(Qt::NoContextMenu);
    FActions = new TMainActions(this);
    // A shortcut works only through a widget that has the action. With the window holding them
    // all, the shortcuts do not depend on a tool bar being visible.
    addActions(FActions->findChildren<QAction*>());
    piVelmorCron = new TVmProjectInfo(this);
    piVelmorCron->setObjectName("piVelmorCron");
    piVelmorCron->SetProjectName("velmorCron");
    piVelmorCron->ProjectIdent = "vmcron";
    piVelmorCron->VersionMajor = 1;
    piVelmorCron->VersionMinor = 4;
    piVelmorCron->VersionRelease = rtFinalRelease;
    piVelmorCron->AboutDialogStyle = adVersion3;
    piVelmorCron->ProjectIcon = ProgramIconSet();
    piVelmorCron->ProjectHomepage = BuildHomepageUrl;
    piVelmorCron->SupportHomepage = BuildHomepageUrl;
    piVelmorCron->UpdateCheckPage = BuildUpdateUrl;
    piVelmorCron->SupportEMail = BuildSupportMail;
    piVelmorCron->UseVersionInfo = true;
    piVelmorCron->Loaded();
    CreateToolbars();
    CreateMenus();
    CreateStatusBar();
    CreatePages();
    CreateTray();
    CreateListMenus();
    ConnectActions();
}

void TwVelmorCronMain::CreateToolbars() {
    tbMenue = new QToolBar("Menü", this);
    tbMenue->setObjectName("tbMenue");
    addToolBar(Qt::TopToolBarArea, tbMenue);
    tbToolbar = new QToolBar("Symbole", this);
    tbToolbar->setObjectName("tbToolbar");
    addToolBar(Qt::TopToolBarArea, tbToolbar);
    // Menus, tool bar and tray menu share the same action objects, so a state, text or image set
    // on an action shows in each place that holds it.
    const TMainActions& a = *FActions;
    tbToolbar->addAction(a.acFileWatchdog);
    tbToolbar->addSeparator();
    tbToolbar->addActions(
        {a.acJobNew, a.acJobEdit, a.acJobDelete, a.acJobExecute, a.acJobAbort, a.acJobSuspended});
}

void TwVelmorCronMain::CreateMenus() {
    auto* menuBar = new QMenuBar(tbMenue);
    menuBar->setObjectName("mbMain");
    menuBar->setNativeMenuBar(false); // it lives in its tool bar, not in a desktop-wide menu
    tbMenue->addWidget(menuBar);
    const TMainActions& a = *FActions;
    QMenu* file = menuBar->addMenu("&Datei");
    file->addActions({a.acFileWatchdog, a.acFileSettings});
    file->addSeparator();
    file->addActions({a.acFileCrontabImport, a.acFileHistoryExport});
    file->addSeparator();
    file->addAction(a.acFileExit);
    QMenu* jobs = menuBar->addMenu("&Aufgaben");
    jobs->addActions({a.acJobNew, a.acJobEdit, a.acJobDelete, a.acJobLastRun});
    jobs->addSeparator();
    jobs->addActions({a.acJobExecute, a.acJobAbort, a.acJobOutput});
    jobs->addSeparator();
    jobs->addAction(a.acJobSuspended);
    smiView = menuBar->addMenu("An&sicht");
    smiView->setObjectName("smiView");
    a.acViewToolbar->setCheckable(true);
    smiView->addAction(a.acViewToolbar);
    // The tool bar can change without this menu, so its check mark is brought up to date each time
    // the menu is about to open.
    connect(smiView, &QMenu::aboutToShow, this, &TwVelmorCronMain::smiViewPopup);
    QMenu* help = menuBar->addMenu("&Hilfe");
    help->addActions({a.acHelpHomepage, a.acHelpUpdateCheck, a.acHelpAbout});
}

void TwVelmorCronMain::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("sbStatus");
    // Both texts are passed so that the panel is wide enough for either. The first is the one
    // shown until SchedulerActiveChanged reports a state.
    sbStatusPanel0 = CreatePanel(bar, "sbStatusPanel0", 170, {SchedulerOffText, SchedulerOnText});
    sbStatusPanel1 = CreatePanel(bar, "sbStatusPanel1", 50, {});
}

void TwVelmorCronMain::CreatePages() {
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    // The lists and filter fields are made without a parent and get one in CreatePage. Each list
    // must exist before its filter field, which takes a reference to it.
    stJobs = new TJobListView(FSystem.Storage(), FSystem.Scheduler());
    stLog = new TLogListView(FSystem.Scheduler().EventLog());
    edJobFilter = new TvmFilterEdit(*stJobs, "Aufgaben filtern: Titel, Programm oder Zeitplan");
    edJobFilter->setObjectName("edJobFilter");
    edLogFilter = new TvmFilterEdit(*stLog, "Protokoll filtern: Mitteilung");
    edLogFilter->setObjectName("edLogFilter");
    tsTasklist = CreatePage(pcMain, "tsTasklist", "Aufgaben&liste", {edJobFilter, stJobs});
    tsLog = CreatePage(pcMain, "tsLog", "&Protokoll", {edLogFilter, stLog});
    pnHistory = new THistoryPage;
    tsHistory = CreatePage(pcMain, "tsHistory", "&Verlauf", {pnHistory});
    setCentralWidget(pcMain);
}

void TwVelmorCronMain::CreateTray() {
    pmTrayIcon = new QMenu(this);
    pmTrayIcon->setObjectName("pmTrayIcon");
    pmTrayIcon->addActions({FActions->acTrayRestore, FActions->acFileWatchdog, FActions->acFileExit});
    tiTrayIcon = new TTrayIcon(*this, pmTrayIcon, FActions->acTrayRestore);
}

void TwVelmorCronMain::ConnectActions() {
    const TMainActions& a = *FActions;
    // Connects an action to a handler without parameters; the checked state that triggered carries
    // is dropped, so a handler that needs it has to ask for the state itself.
    const auto on = [this](QAction* action, void (TwVelmorCronMain::*handler)()) {
        connect(action, &QAction::triggered, this, handler);
    };
    on(a.acFileWatchdog, &TwVelmorCronMain::acFileWatchdogExecute);
    on(a.acFileSettings, &TwVelmorCronMain::acFileSettingsExecute);
    on(a.acFileExit, &TwVelmorCronMain::acFileExitExecute);
    on(a.acFileCrontabImport, &TwVelmorCronMain::acFileCrontabImportExecute);
    on(a.acFileHistoryExport, &TwVelmorCronMain::acFileHistoryExportExecute);
    on(a.acJobNew, &TwVelmorCronMain::acJobNewExecute);
    on(a.acJobEdit, &TwVelmorCronMain::acJobEditExecute);
    on(a.acJobDelete, &TwVelmorCronMain::acJobDeleteExecute);
    on(a.acJobLastRun, &TwVelmorCronMain::acJobLastRunExecute);
    on(a.acJobExecute, &TwVelmorCronMain::acJobExecuteExecute);
    on(a.acJobAbort, &TwVelmorCronMain::acJobAbortExecute);
    on(a.acJobSuspended, &TwVelmorCronMain::acJobSuspendedExecute);
    on(a.acJobOutput, &TwVelmorCronMain::acJobOutputExecute);
    connect(pnHistory, &THistoryPage::RunChosen, this, &TwVelmorCronMain::ShowRunOutput);
    on(a.acViewToolbar, &TwVelmorCronMain::acViewToolbarExecute);
    on(a.acTrayRestore, &TwVelmorCronMain::acTrayRestoreExecute);
    connect(a.acHelpHomepage, &QAction::triggered, piVelmorCron, &TVmProjectInfo::OpenHomepage);
    connect(a.acHelpUpdateCheck, &QAction::triggered, piVelmorCron, &TVmProjectInfo::CheckForUpdate);
    connect(a.acHelpAbout, &QAction::triggered, piVelmorCron, &TVmProjectInfo::ShowAbout);
    // A build without the publisher's addresses has no page to open.
    a.acHelpHomepage->setEnabled(!piVelmorCron->ProjectHomepage.isEmpty());
    a.acHelpUpdateCheck->setEnabled(!piVelmorCron->GetUpdateCheckUrl().isEmpty());
    connect(stJobs, &TJobListView::SelectionChanged, this, &TwVelmorCronMain::UpdateJobActions);
    // The list's own requests trigger the actions instead of calling the handlers, so a command
    // from the list and one from the menu take the same path.
    connect(stJobs, &TJobListView::EditRequested, a.acJobEdit, &QAction::trigger);
    connect(stJobs, &TJobListView::NewRequested, a.acJobNew, &QAction::trigger);
    connect(stJobs, &TJobListView::DeleteRequested, a.acJobDelete, &QAction::trigger);
    connect(pnHistory, &THistoryPage::JobSelected, this, &TwVelmorCronMain::HistoryJobSelected);
    TRunHistory& history = FSystem.Scheduler().History();
    // The page asks for a range, and RunsLoaded brings the runs back to it. Recorded and MailSet
    // then pass on single changes, so the page need not ask for the range again.
    connect(pnHistory, &THistoryPage::RangeRequested, &history, &TRunHistory::RequestRuns);
    connect(&history, &TRunHistory::RunsLoaded, pnHistory, &THistoryPage::SetRuns);
    connect(&history, &TRunHistory::Recorded, pnHistory, &THistoryPage::AddRun);
    connect(&history, &TRunHistory::MailSet, pnHistory, &THistoryPage::SetMail);
    connect(&FSystem.Scheduler(), &TScheduler::SchedulerActiveChanged, this,
            &TwVelmorCronMain::SchedulerActiveChanged);
    connect(&FSystem.Scheduler(), &TScheduler::RefreshJobList, this, &TwVelmorCronMain::RefreshJobList);
    connect(&FSystem.Scheduler(), &TScheduler::FailureReported, this, &TwVelmorCronMain::FailureReported);
    connect(&FSystem.Scheduler(), &TScheduler::Recovered, this,
            [this](const QString& title, const QDateTime& since) {
                // The setting is read when the signal arrives and not when it is connected, so a
                // change of it applies from the next message on.
                if (FSystem.Storage().NotifyOnFailure)
                    tiTrayIcon->ShowRecovery(title, since);
            });
    connect(&FSystem.Scheduler(), &TScheduler::Overdue, this,
            [this](const QString& title, const QDateTime& since) {
                if (FSystem.Storage().NotifyOnFailure)
                    tiTrayIcon->ShowOverdue(title, since);
            });
    // The last runs are reported by a signal of their own, so the job list is refreshed when they
    // arrive.
    connect(&history, &TRunHistory::LastRunsLoaded, this, &TwVelmorCronMain::RefreshJobList);
}

// A desktop session that ends, or a termination signal, takes the program with it in order, as the exit
// command without its question would.
void TwVelmorCronMain::ConnectEndRequests(TEndSignals* endSignals) {
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TwVelmorCronMain::RequestEndBySession);
    // The end signals are optional; without them the desktop session can still ask for the end.
    if (endSignals)
        connect(endSignals, &TEndSignals::EndRequested, this, &TwVelmorCronMain::RequestEndBySession);
}

// The settings store comes first, as the layout is read from it here and written to it at the end.
// The job list is rebuilt only after the job file is read, and the scheduler is switched on only
// after the system has started.
void TwVelmorCronMain::FormCreate(const QStringList& arguments) {
    FIniFile =
        std::make_unique<TvmIniFile>("Settings", "Userspecific", true, QString::fromStdString(ProgramFile()));
    LoadLayout();
    pcMain->setCurrentWidget(tsTasklist);
    LoadJobFile();
    // The message in LoadJobFile runs an event loop in which RequestEnd can be called. That sets
    // the flag and rejects the message, LoadJobFile returns, and the flag is seen here.
    if (FEndRequested)
        return; // the end came while the start-up message waited for an answer: nothing more is started
    stJobs->Rebuild();
    UpdateJobActions();
    FSystem.Start();
    // Without /A the scheduler is not switched on here; the user does it with the action
    // acFileWatchdog.
    if (FindCmdLineSwitch(arguments, "/A"))
        SetSchedulerActive(true);
}

// A job file read only in part keeps the jobs read before its fault; it is never written over, or the
// jobs after the fault would be lost.
void TwVelmorCronMain::LoadJobFile() {
    if (FSystem.LoadJobFile())
        return;
    const QString file = Quoted(FSystem.Storage().FileName());
    const QString reason = QString::fromStdString(FSystem.Storage().LoadError());
    // Logged before the message opens, so the entry is there even while the message waits or when
    // an end request closes it.
    WriteLog(lkError, "Die Aufgabendatei " + file + " konnte nur teilweise gelesen werden (" + reason +
                          "); sie wird in diesem Programmlauf nicht gespeichert.");
    VmMessageDlg("Aufgabendatei unvollständig",
                 "Die Aufgabendatei " + file + " konnte nur teilweise gelesen werden:\n" + reason +
                     "\n\nDas Programm arbeitet mit den gelesenen Aufgaben weiter. Die Aufgabendatei wird in "
                     "diesem Programmlauf nicht gespeichert.",
                 vkError, {vbOk});
}

void TwVelmorCronMain::closeEvent(QCloseEvent* event) {
    // Once the end is requested the window may really close. The tray notice would otherwise open
    // a new dialog that nobody may be there to answer.
    if (FEndRequested) {
        event->accept();
        return;
    }
    if (!FSystem.Storage().HideSendToTrayWarning) {
        bool checked = false;
        VmMessageDlgCheck(TrayNotice, vkInformation, {vbOk}, 0, checked);
        // The tick is kept in the job storage and not in the layout's settings store. Left
        // unticked, the notice comes again at the next close.
        FSystem.Storage().HideSendToTrayWarning = checked;
    }
    tiTrayIcon->HideMainForm();
    // An accepted close event would have Qt close the window; ignoring it leaves the hiding to the
    // tray icon.
    event->ignore();
}

void TwVelmorCronMain::acFileExitExecute() {
    // The question is asked only while the scheduler is active, and only the answer No keeps the
    // program running.
    if (FSystem.Scheduler().SchedulerActive() &&
        VmMessageDlg(
            "Aufgabenplaner läuft noch!",
            "Der Aufgabenplaner ist noch aktiviert. Wollen Sie das Programm trotzdem beenden und die "
            "Überwachung von eventuell laufenden Aufgaben abbrechen?",
            vkConfirmation, {vbYes, vbNo}) == mrNo)
        return;
    RequestEnd();
}

void TwVelmorCronMain::RequestEndBySession() {
    // Set before RequestEnd, because EndOfProgram may lead to the window's destruction, where
    // FormDestroy reads the flag to decide whether an error may open a message.
    FEndBySession = true;
    RequestEnd();
}

// The flag is set first, so that code waiting behind a dialog finds it when CloseDialogs lets it
// go on. The dialogs close before EndOfProgram, because their nested event loops would hold up the
// end of the outer one.
void TwVelmorCronMain::RequestEnd() {
    FEndRequested = true;
    FSystem.RequestEnd();
    CloseDialogs();
    emit EndOfProgram();
}

// Errors at the end are shown; the steps after the failed one are skipped and the program ends. Mails
// still on their way get a few seconds to go out.
void TwVelmorCronMain::FormDestroy() {
    // An exception leaving a destructor would terminate the program, so it is caught here. The
    // jobs are saved before the layout: a refused layout write no longer affects them, while a
    // failed job file leaves the layout unsaved.
    try {
        FSystem.SaveJobFile();
        SaveLayout();
    } catch (const std::exception& e) {
        WriteLog(lkError, QString::fromStdString(e.what()));
        // The log entry above is written in either case; only the message is left out when the
        // session or a signal asked for the end.
        if (!FEndBySession)
            VmMessageDlg({}, QString::fromStdString(e.what()), vkError, {vbOk});
    }
    // Stands after the catch block, so mails get their time even when saving has failed.
    FSystem.LetMailsGo();
}

void TwVelmorCronMain::LoadLayout() {
    // The namespace must be named, since the member LoadLayout hides the free function. The braces
    // fill TMainLayout by position, and both lists bind to the same base type: swapped, they would
    // still compile and exchange their column widths.
    vmc::LoadLayout(*FIniFile, {*this, *stJobs, *stLog, *pnHistory});
}

void TwVelmorCronMain::SaveLayout() {
    vmc::SaveLayout(*FIniFile, {*this, *stJobs, *stLog, *pnHistory});
}

QString TwVelmorCronMain::StatusText(int panel) const {
    // Panel 0 is the scheduler state; any other number gives the second panel.
    return (panel == 0 ? sbStatusPanel0 : sbStatusPanel1)->text();
}

void TwVelmorCronMain::WriteLog(TLogKind kind, const QString& text) {
    FSystem.Scheduler().WriteLog(kind, text);
}

void TwVelmorCronMain::SetSchedulerActive(bool value) {
    // Action, status bar and tray are not touched here. They follow the scheduler's signal
    // SchedulerActiveChanged, so they also show a change made elsewhere.
    FSystem.Scheduler().SetSchedulerActive(value);
}

bool TwVelmorCronMain::SchedulerActive() const {
    return FSystem.Scheduler().SchedulerActive();
}

void TwVelmorCronMain::SchedulerActiveChanged(bool active) {
    // setChecked does not emit triggered, so showing the state here does not lead back into
    // acFileWatchdogExecute.
    FActions->acFileWatchdog->setChecked(active);
    TMainActions::SetImageIndex(FActions->acFileWatchdog, active ? 8 : 9);
    sbStatusPanel0->setText(active ? SchedulerOnText : SchedulerOffText);
    tiTrayIcon->SetSchedulerActive(active);
}

void TwVelmorCronMain::FailureReported(const TRunRecord& run) {
    // The tray icon is marked for each reported failure; the setting decides only about the
    // notification.
    tiTrayIcon->MarkFailure(run);
    if (FSystem.Storage().NotifyOnFailure)
        tiTrayIcon->ShowFailure(run);
}

void TwVelmorCronMain::acFileWatchdogExecute() {
    // The new state comes from the scheduler and not from the check mark, which has already
    // toggled by now. If the scheduler stays off after a click, the next line takes the mark away
    // again.
    SetSchedulerActive(!SchedulerActive());
    FActions->acFileWatchdog->setChecked(SchedulerActive()); // a triggered check box toggles by itself
}

// The export writes what the page shows, so the page comes to the front with its runs.
void TwVelmorCronMain::acFileHistoryExportExecute() {
    pcMain->setCurrentWidget(tsHistory);
    pnHistory->Export();
}

void TwVelmorCronMain::smiViewPopup() {
    // isHidden tells whether the bar itself was hidden. isVisible would also be false for a bar
    // that is merely inside a hidden window.
    FActions->acViewToolbar->setChecked(!tbToolbar->isHidden());
}

void TwVelmorCronMain::acViewToolbarExecute() {
    // A hidden bar is shown and a shown one hidden, whatever the action's check mark says;
    // smiViewPopup sets the mark when the menu opens next.
    tbToolbar->setVisible(tbToolbar->isHidden());
}

void TwVelmorCronMain::acTrayRestoreExecute() {
    // The counterpart of HideMainForm in closeEvent: hiding and showing the window both go through
    // the tray icon.
    tiTrayIcon->ShowMainForm();
}

} // namespace vmc
