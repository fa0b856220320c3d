// The main window: the program's only permanent window, a front end on the running system (the jobs and
// the scheduler, which the program entry makes before the window and ends after it), with the settings
// store of its own layout, showing the job list and the event log, the actions in menu bar, tool bar and
// tray menu, and the scheduler state in the status bar. Closing it only hides it; the exit command ends
// the program.
#pragma once

#include "vmc_cronsystem.h"
#include "vmc_eventlog.h"
#include "vmc_mainactions.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;

namespace vmc {

class TEndSignals;
class THistoryPage;
class TJobListView;
class TLogListView;
class TScheduledJob;
class TTrayIcon;
class TvmFilterEdit;
class TwVelmorCronOutput;
class TVmProjectInfo;
struct TRunRecord;
class TvmIniFile;

class TwVelmorCronMain : public QMainWindow {
    Q_OBJECT
public:
    // Loads the job file into the system and starts it, and restores the layout from the settings store;
    // arguments are those after the program name. The end signals, when given, end the program from the
    // first moment on, also while a message of the start-up waits for an answer.
    TwVelmorCronMain(TCronSystem& system, const QStringList& arguments, TEndSignals* endSignals = nullptr,
                     QWidget* parent = nullptr);
    // Saves the job file and the layout, and gives the mails on their way their time.
    ~TwVelmorCronMain() override;

    TMainActions& Actions() { return *FActions; }
    TJobStorage& Storage() { return FSystem.Storage(); }
    TScheduler& Scheduler() { return FSystem.Scheduler(); }
    TvmIniFile& IniFile() { return *FIniFile; }
    TJobListView& JobList() { return *stJobs; }
    TLogListView& LogList() { return *stLog; }
    THistoryPage& History() { return *pnHistory; }
    TTrayIcon& Tray() { return *tiTrayIcon; }
    QTabWidget& Pages() { return *pcMain; }
    QToolBar& MenuToolbar() { return *tbMenue; }
    QToolBar& SymbolToolbar() { return *tbToolbar; }
    QMenu& ViewMenu() { return *smiView; }
    QMenu& TrayMenu() { return *pmTrayIcon; }
    QMenu& JobMenu() { return *pmJobs; }
    QMenu& LogMenu() { return *pmLog; }
    TvmFilterEdit& JobFilter() { return *edJobFilter; }
    TvmFilterEdit& LogFilter() { return *edLogFilter; }
    QString StatusText(int panel) const;
    // The window "Ausgabe", made when it is first asked for; nullptr before.
    TwVelmorCronOutput* OutputWindow() const { return fmOutput; }

    int SelectedJobIndex() const;
    void UpdateJobActions();
    void RefreshJobList();
    void WriteLog(TLogKind kind, const QString& text);
    void SetSchedulerActive(bool value);
    bool SchedulerActive() const;

    // Ends the program in order: no job starts any more, the waiting for runs ends (their processes keep
    // running), open dialogs close, and the program entry stops the event loop on EndOfProgram; the
    // window's destruction then saves the job file and the layout.
    void RequestEnd();
    // The end asked for by the desktop session or a termination signal: nobody may be there to answer
    // a dialog, so errors at the end only go to the event log.
    void RequestEndBySession();
    bool EndRequested() const { return FEndRequested; }

signals:
    void EndOfProgram();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void CreateToolbars();
    void CreateStatusBar();
    void CreatePages();
    void CreateTray();
    void CreateListMenus();
    void ConnectActions();
    void ConnectEndRequests(TEndSignals* endSignals);

    void FormCreate(const QStringList& arguments);
    void LoadJobFile();
    void FormDestroy();
    void LoadLayout();
    void SaveLayout();

    void SchedulerActiveChanged(bool active);
    void FailureReported(const TRunRecord& run);
    void smiViewPopup();

    TScheduledJob* SelectedJob() const;
    void HistoryJobSelected(const QString& key);
    void acFileWatchdogExecute();
    void acFileSettingsExecute();
    void acFileExitExecute();
    void acFileCrontabImportExecute();
    void acFileHistoryExportExecute();
    void acJobNewExecute();
    void acJobEditExecute();
    void acJobDeleteExecute();
    void acJobLastRunExecute();
    void acJobExecuteExecute();
    void acJobAbortExecute();
    void acJobSuspendedExecute();
    void acJobOutputExecute();
    // The output window, shown and raised.
    TwVelmorCronOutput& ShownOutputWindow();
    void ShowRunOutput(int64_t runId);
    void acViewToolbarExecute();
    void acTrayRestoreExecute();
    void FocusFilter();
    void pmJobsPopup(const QPoint& pos);
    void pmLogPopup(const QPoint& pos);
    void acJobHistoryExecute();
    void acLogGoToJobExecute();
    const TScheduledJob* JobNamedInLog() const;

    std::unique_ptr<TvmIniFile> FIniFile;
    TCronSystem& FSystem;
    bool FEndRequested = false;
    bool FEndBySession = false;

    TMainActions* FActions = nullptr;
    TVmProjectInfo* piVelmorCron = nullptr;
    QToolBar* tbMenue = nullptr;
    QToolBar* tbToolbar = nullptr;
    QMenu* smiView = nullptr;
    QMenu* pmTrayIcon = nullptr;
    QLabel* sbStatusPanel0 = nullptr;
    QLabel* sbStatusPanel1 = nullptr;
    QTabWidget* pcMain = nullptr;
    QWidget* tsTasklist = nullptr;
    QWidget* tsLog = nullptr;
    TJobListView* stJobs = nullptr;
    TLogListView* stLog = nullptr;
    QWidget* tsHistory = nullptr;
    THistoryPage* pnHistory = nullptr;
    TTrayIcon* tiTrayIcon = nullptr;
    TvmFilterEdit* edJobFilter = nullptr;
    TvmFilterEdit* edLogFilter = nullptr;
    QMenu* pmJobs = nullptr;
    QMenu* pmLog = nullptr;
    QAction* acJobHistory = nullptr;
    QAction* acLogCopy = nullptr;
    QAction* acLogCopyAll = nullptr;
    QAction* acLogGoToJob = nullptr;
    TwVelmorCronOutput* fmOutput = nullptr;
};

} // namespace vmc
