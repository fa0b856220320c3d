/*
 * The dialog for creating or editing one scheduled job, spread over tab pages. NewJob and EditJob
 * note their target and run Execute, which fills the controls, shows the dialog and writes back
 * only after it was accepted. Until then neither the job nor the list is changed. Meanwhile
 * changes to the schedule or the program go into a separate preview job, from which the next run
 * and the hints are worked out. Accepting is refused while the chosen predecessors close a circle.
 */
#include "vmc_edit.h"

#include "vl_fodlg.h"
#include "vl_message.h"
#include "vmc_clock.h"
#include "vmc_dlgfields.h"
#include "vmc_editconditions.h"
#include "vmc_editevent.h"
#include "vmc_editfailure.h"
#include "vmc_editmail.h"
#include "vmc_editplan.h"
#include "vmc_edittask.h"
#include "vmc_jobevents.h"
#include "vmc_jobhint.h"
#include "vmc_nextrunplan.h"
#include "vmc_schedtext.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vmc {

// FPreview refers to a job in the dialog's own FPreviewList, so that list has to be constructed
// first, and the preview never touches the user's jobs. The order in the body matters too: both
// mail pages are given odAttachment, and CreateSchedulePage connects to FTaskPage, so these must
// exist before. The size is fixed last, when the layout holds the pages whose needs it takes into
// account.
TwVelmorCronEdit::TwVelmorCronEdit(QWidget* parent, const TJobStorage& settings)
    : TvmDialog(parent, QStringLiteral("Geben Sie die Eigenschaften der geplanten Aufgabe ein:")),
      FSettings(settings), FPreview(*FPreviewList.Add()) {
    setObjectName(QStringLiteral("wVelmorCronEdit"));
    setWindowTitle(QStringLiteral("Geplante Aufgabe"));
    odAttachment = new TvmOpenDialog(this);
    odAttachment->setObjectName(QStringLiteral("odAttachment"));
    odAttachment->Filter = QStringLiteral("Alle Dateien|*.*");
    odAttachment->ShowPlacesBar = true;
    odAttachment->DefaultView = ovList;

    pcSettings = new QTabWidget(ContentArea());
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    FTaskPage = new TTaskPage(pcSettings);
    FSuccessPage = new TMailPage(pcSettings, SuccessMailPage, odAttachment);
    FFailurePage = new TMailPage(pcSettings, FailureMailPage, odAttachment);
    FFailureHandling = new TFailurePage(pcSettings);
    FConditions = new TConditionPage(pcSettings);
    pcSettings->addTab(FTaskPage, QStringLiteral("&Aufgabe"));
    pcSettings->addTab(CreateSchedulePage(), QStringLiteral("Aus&führung"));
    pcSettings->addTab(CreateLogPage(), QStringLiteral("&Protokoll"));
    pcSettings->addTab(FSuccessPage, QStringLiteral("&Erfolg"));
    pcSettings->addTab(FFailurePage, QStringLiteral("&Fehler"));
    pcSettings->addTab(FFailureHandling, QStringLiteral("Fehler&behandlung"));
    pcSettings->addTab(FConditions, QStringLiteral("Be&dingungen"));
    pcSettings->setCurrentIndex(0);
    FTaskPage->FocusFirstField(); // typing right away fills in the title
    auto* layout = new QVBoxLayout(ContentArea());
    layout->addWidget(pcSettings);
    FixDialogSize(this, 545, 451);
}

QWidget* TwVelmorCronEdit::CreateSchedulePage() {
    auto* page = new QWidget(pcSettings);
    page->setObjectName(QStringLiteral("tsAusfuehrung"));
    cbActive = NewCheckBox(page, QStringLiteral("cbActive"),
                           QStringLiteral("Aufgabe wird gemäß folgendem Plan ausgeführt"));
    pcFrequency = new TFrequencyPages(page);
    txNextRun = NewLabel(page, {}, nullptr, QStringLiteral("txNextRun"));
    txHint = NewLabel(page, {}, nullptr, QStringLiteral("txHint"));
    txHint->setWordWrap(true);
    auto* preview = new QHBoxLayout;
    preview->addWidget(txNextRun, 0, Qt::AlignTop);
    preview->addWidget(txHint, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(cbActive);
    layout->addWidget(pcFrequency, 1);
    layout->addStretch();
    layout->addLayout(preview);
    // Qt calls slots in the order they were connected, so the plan is shown or hidden before the
    // preview is worked out. A change of program is connected as well, because the hints depend on
    // the command and its directory.
    connect(cbActive, &QCheckBox::toggled, this, &TwVelmorCronEdit::cbActiveClick);
    connect(cbActive, &QCheckBox::toggled, this, &TwVelmorCronEdit::UpdateNextRunPreview);
    connect(pcFrequency, &TFrequencyPages::Changed, this, &TwVelmorCronEdit::UpdateNextRunPreview);
    connect(FTaskPage, &TTaskPage::ProgramChanged, this, &TwVelmorCronEdit::UpdateNextRunPreview);
    return page;
}

QWidget* TwVelmorCronEdit::CreateLogPage() {
    auto* page = new QWidget(pcSettings);
    page->setObjectName(QStringLiteral("tsProtokoll"));
    cbCaptureOutput = NewCheckBox(page, QStringLiteral("cbCaptureOutput"),
                                  QStringLiteral("Ausgaben der Konsolen-Anwendung aufzeichnen"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(cbCaptureOutput);
    layout->addStretch();
    return page;
}

// Only the list's address is kept here; the job itself is added in ControlsToJob, so a cancelled
// dialog leaves no empty job behind. The list must outlive the call.
bool TwVelmorCronEdit::NewJob(TJobList& jobList) {
    FNewJob = true;
    FJobList = &jobList;
    setWindowTitle(QStringLiteral("Neue geplante Aufgabe"));
    SetHeadline(QStringLiteral("Geben Sie die Eigenschaften der neuen geplanten Aufgabe ein:"));
    return Execute();
}

// The job is held by address and stays unchanged when the dialog is cancelled. The result tells
// the caller whether it was written.
bool TwVelmorCronEdit::EditJob(TScheduledJob& job) {
    FNewJob = false;
    FJob = &job;
    setWindowTitle(QStringLiteral("Eigenschaften der geplanten Aufgabe"));
    SetHeadline(QStringLiteral("Bearbeiten Sie die Eigenschaften von \"%1\":").arg(ToQString(job.Title)));
    return Execute();
}

bool TwVelmorCronEdit::Execute() {
    JobToControls();
    if (!ExecuteConfirmed(this))
        return false;
    ControlsToJob();
    return true;
}

void TwVelmorCronEdit::JobToControls() {
    // The pages get the job list and the job's own id first, which is empty for a new job as it
    // has none yet. The defaults for the current moment follow, and the values of an existing job
    // go in last.
    pcFrequency->SetJobs(FNewJob ? FJobList : FJob->Collection(), FNewJob ? std::string() : FJob->Id());
    pcFrequency->SetDefaults(Now());
    if (FNewJob) {
        FTaskPage->LoadNew();
        FFailureHandling->LoadNew();
        FConditions->LoadNew();
        // Setting the controls can already fire the signals that update the preview, with the
        // pages only half loaded. Those results are passing; the call at the end of this method
        // gives the valid one.
        cbActive->setChecked(true);
        cbCaptureOutput->setChecked(false);
    } else {
        FTaskPage->LoadFrom(*FJob);
        FFailureHandling->LoadFrom(*FJob);
        FConditions->LoadFrom(*FJob);
        cbActive->setChecked(FJob->Active);
        cbCaptureOutput->setChecked(FJob->CaptureOutput);
        pcFrequency->LoadFrom(*FJob);
        FSuccessPage->LoadFrom(FJob->SuccessMail);
        FFailurePage->LoadFrom(FJob->FailureMail);
    }
    const QString recipient = ToQString(FSettings.SmtpRecipient);
    const QString sender = ToQString(FSettings.SmtpSender);
    // Runs for new and existing jobs alike, and for the latter only after their mail settings were
    // loaded, so the pages can see what is already filled in.
    FSuccessPage->ProposeDefaults(recipient, sender);
    FFailurePage->ProposeDefaults(recipient, sender);
    UpdateControls(cgAll);
    // The last run is not among the controls, so it is handed to the preview job here, before the
    // first result that counts. A new job has none and gets 0.
    FPreview.SetLastRun(FNewJob ? 0 : FJob->LastRun());
    UpdateNextRunPreview();
}

void TwVelmorCronEdit::ControlsToJob() {
    // From here on FJob points to the new job, so the rest is the same for both cases. Each call
    // in new mode adds another job, so it may run only once per accepted dialog.
    if (FNewJob)
        FJob = FJobList->Add();
    FTaskPage->StoreTo(*FJob);
    FFailureHandling->StoreTo(*FJob);
    FConditions->StoreTo(*FJob);
    FJob->Active = cbActive->isChecked();
    FJob->CaptureOutput = cbCaptureOutput->isChecked();
    // The plan is stored even when cbActive is off and the pages are hidden, so a job that is
    // switched off keeps its schedule.
    pcFrequency->StoreTo(*FJob);
    FSuccessPage->StoreTo(FJob->SuccessMail);
    FFailurePage->StoreTo(FJob->FailureMail);
}

// Each bit of groups refreshes one part, so a handler can update just what it affects:
// cbActiveClick passes cgSchedule, while loading passes cgAll.
void TwVelmorCronEdit::UpdateControls(unsigned groups) {
    if (groups & cgMonthlyDay)
        pcFrequency->UpdateMonthlyDay();
    if (groups & cgSchedule)
        pcFrequency->setVisible(cbActive->isChecked());
    if (groups & cgExecution)
        FTaskPage->UpdateExecutionOptions();
    if (groups & cgSuccessMail)
        FSuccessPage->UpdateGroup();
    if (groups & cgFailureMail)
        FFailurePage->UpdateGroup();
}

// A new job cannot close a circle: no job follows it yet.
QString TwVelmorCronEdit::ChainCircleText() const {
    // Only a job started by events has predecessors, and one outside any list has no others to
    // form a circle with. Empty text means that there is no circle.
    if (FNewJob || !FJob->Collection() || pcFrequency->currentIndex() != frEvent)
        return {};
    // The title and the links come from the pages, not from the job, which still holds the old
    // values until the dialog is accepted.
    const std::vector<std::string> titles = ChainCircle(
        *FJob->Collection(), FJob->Id(), ToStdString(FTaskPage->Title()), pcFrequency->EventPage().Links());
    QStringList names;
    for (const std::string& title : titles)
        names << QStringLiteral("\"%1\"").arg(ToQString(title));
    // Titles A and B are shown as "A" → "B". No titles join to an empty text, which accept takes
    // as free to close.
    return names.join(QStringLiteral(" → "));
}

// Runs before the dialog closes and so before ControlsToJob. When a circle is found, the return
// without the base call keeps the dialog open with all entries, and nothing is stored.
void TwVelmorCronEdit::accept() {
    if (const QString circle = ChainCircleText(); !circle.isEmpty()) {
        VmMessageDlg(
            QStringLiteral("Ablauf im Kreis"),
            QStringLiteral("Die Vorgänger schließen einen Kreis, in dem die Aufgaben einander ohne Ende "
                           "starten würden: ") +
                circle + QStringLiteral(". Entfernen Sie einen dieser Vorgänger."),
            vkError, {vbOk});
        return;
    }
    TvmDialog::accept();
}

void TwVelmorCronEdit::cbActiveClick() {
    UpdateControls(cgSchedule);
}

void TwVelmorCronEdit::UpdateNextRunPreview() {
    FPreview.Active = cbActive->isChecked();
    // The controls are written into the preview job, not the real one, so the same NextRun
    // calculation can work on settings that are not yet confirmed.
    pcFrequency->StoreTo(FPreview);
    const TNextRun next = NextRun(FPreview, Now());
    // The job list shows the moment of a start-up job as a time of day only.
    std::string text = "keine";
    if (next.Reason != nrNever)
        text = FPreview.Frequency == frStartUp ? FormatDateTime("hh:nn:ss", next.Time)
                                               : NextRunText(next, FPreview);
    txNextRun->setText(QStringLiteral("Nächste Ausführung: ") + ToQString(text));
    // Command and directory are set just before JobHints, which is given the whole preview job.
    // Each hint stands on a line of its own.
    FPreview.Command = ToStdString(FTaskPage->Command());
    FPreview.Directory = ToStdString(FTaskPage->Directory());
    txHint->setText(JobHints(FPreview).join(u'\n'));
}

} // namespace vmc
