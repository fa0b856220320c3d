// The main window's job commands, the rules that enable them, and the settings command. Each command
// looks at the selected job again, because a run started by the tick can be newer than the states shown.
#include "vmc_main.h"

#include "vl_message.h"
#include "vmc_edit.h"
#include "vmc_joblist.h"
#include "vmc_jobs.h"
#include "vmc_jobthread.h"
#include "vmc_lrun.h"
#include "vmc_opt.h"
#include "vmc_scheduler.h"
#include "vmc_tray.h"

namespace vmc {
namespace {

QString DeleteQuestion(const TScheduledJob& job) {
    return "Wollen Sie die geplante Aufgabe \n\n       \"" + QString::fromStdString(job.Title) +
           "\"\n\nwirklich löschen?\n\n\nWählen Sie \"Ja\" zum Löschen, sonst \"Nein\"";
}

} // namespace

int TwVelmorCronMain::SelectedJobIndex() const {
    return stJobs->SelectedJobIndex();
}

TScheduledJob* TwVelmorCronMain::SelectedJob() const {
    return stJobs->SelectedJob();
}

// The history names jobs by their title; a job renamed or deleted since its runs has no row to select.
void TwVelmorCronMain::HistoryJobSelected(const QString& title) {
    const TJobList& jobs = FStorage->JobList();
    for (int i = 0; i < jobs.Count(); ++i)
        if (QString::fromStdString(jobs.Items(i)->Title) == title) {
            stJobs->SelectJob(i);
            return;
        }
}

void TwVelmorCronMain::UpdateJobActions() {
    const TMainActions& a = *FActions;
    const TScheduledJob* job = SelectedJob();
    const bool idle = job && !job->IsRunning();
    for (QAction* action : {a.acJobEdit, a.acJobDelete, a.acJobLastRun})
        action->setEnabled(idle);
    a.acJobExecute->setEnabled(idle && job->Active);
    a.acJobAbort->setEnabled(job && job->IsRunning());
    a.acJobSuspended->setEnabled(idle && job->Active);
    if (job)
        a.acJobSuspended->setChecked(job->FSuspended);
}

void TwVelmorCronMain::RefreshJobList() {
    stJobs->Repaint();
    UpdateJobActions();
    int running = 0;
    for (int i = 0; i < FStorage->JobList().Count(); ++i)
        running += FStorage->JobList().Items(i)->IsRunning() ? 1 : 0;
    tiTrayIcon->SetRunning(running);
}

void TwVelmorCronMain::acJobNewExecute() {
    TwVelmorCronEdit editor(this, *FStorage);
    if (!editor.NewJob(FStorage->JobList()))
        return;
    stJobs->AddJobRow();
    FScheduler->SaveSoon();
}

void TwVelmorCronMain::acJobEditExecute() {
    TScheduledJob* job = SelectedJob();
    if (!job || job->IsRunning())
        return;
    TwVelmorCronEdit editor(this, *FStorage);
    if (editor.EditJob(*job))
        FScheduler->SaveSoon();
    stJobs->Repaint();
}

void TwVelmorCronMain::acJobDeleteExecute() {
    const int index = SelectedJobIndex();
    TScheduledJob* job = SelectedJob();
    if (!job || job->IsRunning())
        return;
    if (VmMessageDlg("Geplante Aufgabe löschen", DeleteQuestion(*job), vkConfirmation, {vbYes, vbNo}) !=
            mrYes ||
        job->IsRunning())
        return;
    FStorage->JobList().Delete(index);
    stJobs->DeleteJobRow(index);
    UpdateJobActions();
    FScheduler->SaveSoon();
}

void TwVelmorCronMain::acJobLastRunExecute() {
    TScheduledJob* job = SelectedJob();
    if (!job || job->IsRunning())
        return;
    TwVelmorCronLastRun dialog(this);
    if (dialog.Execute(*job))
        FScheduler->SaveSoon();
}

// A run that cannot even begin (an empty command) is over when Run returns and brings no completion,
// so the row is shown afresh then.
void TwVelmorCronMain::acJobExecuteExecute() {
    TScheduledJob* job = SelectedJob();
    if (!job || !job->Active || !FScheduler->Engine().MayStart(*job))
        return;
    FScheduler->Engine().CreateJobThread(*job);
    RefreshJobList();
    FScheduler->Engine().Run(*job, rtRunNow);
    if (!job->IsRunning())
        RefreshJobList();
}

void TwVelmorCronMain::acJobAbortExecute() {
    TScheduledJob* job = SelectedJob();
    if (job && job->IsRunning())
        job->FJobThread->Terminate();
}

void TwVelmorCronMain::acJobSuspendedExecute() {
    TScheduledJob* job = SelectedJob();
    if (job && !job->IsRunning()) {
        job->FSuspended = !job->FSuspended;
        stJobs->RepaintRow(stJobs->FocusedRow());
    }
    UpdateJobActions(); // a triggered check box toggles by itself; the job's state decides
}

// Mails held for changed mail settings are tried again once the settings changed or a test mail went out.
void TwVelmorCronMain::acFileSettingsExecute() {
    const TMailServers before = MailServers(*FStorage);
    TwVelmorCronSettings settings(this, *FStorage);
    const bool confirmed = settings.Execute();
    if (confirmed) {
        FScheduler->SaveSoon();
        FScheduler->KeepPasswords(settings.ReplacedPasswordRef());
        FScheduler->History().RemoveExpired(); // a shorter time to keep takes effect now
    }
    if (settings.TestMailSent() || !(MailServers(*FStorage) == before))
        FScheduler->Mailer().SendHeldAgain();
}

} // namespace vmc
