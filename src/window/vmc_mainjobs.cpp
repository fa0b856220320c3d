// The main window's job commands, the rules that enable them, and the settings command. Each command
// looks at the selected job again, because a run started by the tick can be newer than the states shown.
#include "vmc_main.h"

#include "vl_fodlg.h"
#include "vl_message.h"
#include "vmc_atomicfile.h"
#include "vmc_clock.h"
#include "vmc_cronsystem.h"
#include "vmc_crontab.h"
#include "vmc_edit.h"
#include "vmc_joblist.h"
#include "vmc_jobs.h"
#include "vmc_lrun.h"
#include "vmc_opt.h"
#include "vmc_tray.h"

#include <QDir>
#include <QStringList>

#include <system_error>

namespace vmc {
namespace {

const QString CrontabImportCaption = QStringLiteral("Crontab importieren");

// The summary first, then each line that became a job, was one already or stayed out, with its reason;
// a blank line between them, as each is wrapped.
QString CrontabReport(const TCrontabImport& import) {
    QStringList lines{QString::fromStdString(CrontabSummary(import, false))};
    for (const TCrontabLine& line : import.Lines)
        lines << QString::fromStdString(CrontabLineText(line));
    return lines.join("\n\n");
}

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

// The history knows a job by its id, or by its title for runs made before jobs had ids; a job deleted
// since its runs has no row to select.
void TwVelmorCronMain::HistoryJobSelected(const QString& key) {
    const TJobList& jobs = FSystem.Storage().JobList();
    if (const TScheduledJob* job = jobs.FindById(key.toStdString())) {
        stJobs->SelectJob(job->Index());
        return;
    }
    for (int i = 0; i < jobs.Count(); ++i)
        if (QString::fromStdString(jobs.Items(i)->Title) == key) {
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
    a.acJobOutput->setEnabled(job != nullptr);
    a.acJobSuspended->setEnabled(idle && job->Active);
    if (job)
        a.acJobSuspended->setChecked(job->FSuspended);
}

void TwVelmorCronMain::RefreshJobList() {
    stJobs->Repaint();
    UpdateJobActions();
    int running = 0;
    for (int i = 0; i < FSystem.Storage().JobList().Count(); ++i)
        running += FSystem.Storage().JobList().Items(i)->IsRunning() ? 1 : 0;
    tiTrayIcon->SetRunning(running);
}

void TwVelmorCronMain::acJobNewExecute() {
    TwVelmorCronEdit editor(this, FSystem.Storage());
    if (!editor.NewJob(FSystem.Storage().JobList()))
        return;
    stJobs->AddJobRow();
    FSystem.Scheduler().SaveSoon();
}

void TwVelmorCronMain::acJobEditExecute() {
    TScheduledJob* job = SelectedJob();
    if (!job || job->IsRunning())
        return;
    TwVelmorCronEdit editor(this, FSystem.Storage());
    if (editor.EditJob(*job))
        FSystem.Scheduler().SaveSoon();
    stJobs->RefreshFilter(); // the new title, program or schedule may match the filter no longer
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
    FSystem.Storage().JobList().Delete(index);
    stJobs->DeleteJobRow(index);
    UpdateJobActions();
    FSystem.Scheduler().SaveSoon();
}

void TwVelmorCronMain::acJobLastRunExecute() {
    TScheduledJob* job = SelectedJob();
    if (!job || job->IsRunning())
        return;
    TwVelmorCronLastRun dialog(this);
    if (dialog.Execute(*job))
        FSystem.Scheduler().SaveSoon();
}

void TwVelmorCronMain::acJobExecuteExecute() {
    const TScheduledJob* job = SelectedJob();
    if (job && job->Active)
        FSystem.RunNow(job->Id());
}

void TwVelmorCronMain::acJobAbortExecute() {
    if (const TScheduledJob* job = SelectedJob())
        FSystem.Abort(job->Id());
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
    const TMailServers before = MailServers(FSystem.Storage());
    TwVelmorCronSettings settings(this, FSystem.Storage());
    const bool confirmed = settings.Execute();
    if (confirmed) {
        FSystem.Scheduler().SaveSoon();
        FSystem.Scheduler().KeepPasswords(settings.ReplacedPasswordRef());
        FSystem.Scheduler().History().RemoveExpired(); // a shorter time to keep takes effect now
    }
    if (settings.TestMailSent() || !(MailServers(FSystem.Storage()) == before))
        FSystem.Scheduler().Mailer().SendHeldAgain();
}

// /etc/crontab and the files in /etc/cron.d are read with their user field; the new jobs are saved at once.
void TwVelmorCronMain::acFileCrontabImportExecute() {
    TvmOpenDialog dialog(this);
    dialog.Title = CrontabImportCaption;
    dialog.Filter = "Alle Dateien|*.*";
    dialog.Options = ofFileMustExist;
    dialog.InitialDir = QDir::homePath();
    if (!dialog.Execute())
        return;
    const std::string path = dialog.FileName.toStdString();
    std::string text;
    try {
        text = ReadWholeFile(path);
    } catch (const std::system_error& e) {
        VmMessageDlg(CrontabImportCaption,
                     "Die Datei „" + dialog.FileName + "“ konnte nicht gelesen werden:\n" +
                         QString::fromStdString(e.code().message()),
                     vkError, {vbOk});
        return;
    }
    const TCrontabImport import =
        ImportCrontab(FSystem.Storage(), text, CurrentUserSource(IsSystemCrontabPath(path)), Now(), false);
    if (import.Count(coMade) > 0) {
        stJobs->Rebuild();
        UpdateJobActions();
        FSystem.Scheduler().SaveSoon();
    }
    VmMessageDlg(CrontabImportCaption, CrontabReport(import),
                 import.Count(coRefused) > 0 ? vkWarning : vkInformation, {vbOk});
}

} // namespace vmc
