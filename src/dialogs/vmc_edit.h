// The job editor: creates a new scheduled job or changes an existing one. The job and the job list
// change only when the user confirms with "Ok".
#pragma once

#include "vl_dialog.h"
#include "vmc_jobs.h"

class QCheckBox;
class QLabel;
class QTabWidget;

namespace vmc {

class TConditionPage;
class TFailurePage;
class TFrequencyPages;
class TMailPage;
class TTaskPage;
class TvmOpenDialog;

// Groups of dependent controls that UpdateControls brings in line.
enum TControlGroup : unsigned {
    cgMonthlyDay = 1,
    cgSchedule = 2,
    cgExecution = 4,
    cgSuccessMail = 8,
    cgFailureMail = 16,
    cgAll = 31,
};

class TwVelmorCronEdit : public TvmDialog {
    Q_OBJECT
public:
    // The program settings give the addresses proposed for the mails of a job.
    TwVelmorCronEdit(QWidget* parent, const TJobStorage& settings);

    // True when the user confirmed; then one new job filled from the controls is the list's last item.
    bool NewJob(TJobList& jobList);
    // True when the user confirmed; then the job has been overwritten from the controls.
    bool EditJob(TScheduledJob& job);
    bool Execute();

protected:
    // A chain that would run in a circle is refused with the jobs it would close the circle through.
    void accept() override;

private slots:
    void cbActiveClick();
    // The next run that the schedule controls give, by the rules of the job list, and what would keep
    // the job from running.
    void UpdateNextRunPreview();

private:
    QWidget* CreateSchedulePage();
    QWidget* CreateLogPage();
    void JobToControls();
    void ControlsToJob();
    void UpdateControls(unsigned groups);
    // The jobs the schedule's predecessors would close a circle through, as the refusal names them.
    QString ChainCircleText() const;

    const TJobStorage& FSettings;
    TScheduledJob* FJob = nullptr;
    TJobList* FJobList = nullptr;
    bool FNewJob = false;
    // Holds the schedule as the controls show it, for the preview of its next run.
    TJobList FPreviewList;
    TScheduledJob& FPreview;

    QTabWidget* pcSettings = nullptr;
    TTaskPage* FTaskPage = nullptr;
    QCheckBox* cbActive = nullptr;
    TFrequencyPages* pcFrequency = nullptr;
    QLabel* txNextRun = nullptr;
    QLabel* txHint = nullptr;
    QCheckBox* cbCaptureOutput = nullptr;
    TvmOpenDialog* odAttachment = nullptr;
    TMailPage* FSuccessPage = nullptr;
    TMailPage* FFailurePage = nullptr;
    TFailurePage* FFailureHandling = nullptr;
    TConditionPage* FConditions = nullptr;
};

} // namespace vmc
