/*
 * Fills one job and the mail settings in memory, then opens the job editor, the settings and the
 * last-run dialog one after another and hands each view to the caller's visit. RunDialog blocks
 * until its drive function has made the visits and the dialog is cancelled, so the next dialog
 * opens only after that.
 */
#include "dialog_pages.h"

#include "dialog_driver.h"
#include "vmc_edit.h"
#include "vmc_lrun.h"
#include "vmc_opt.h"

#include <QTabWidget>

namespace vmc::test {
namespace {

using TVisit = std::function<void(TvmDialog*, const QString&)>;

void VisitPages(TvmDialog* dialog, const char* pagesName, const QString& prefix, const TVisit& visit) {
    auto* pages = Find<QTabWidget>(dialog, pagesName);
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        visit(dialog, prefix + '_' + pages->widget(i)->objectName());
    }
}

} // namespace

// The dialogs are locals, so the pointer passed to visit must not be kept after the call.
void ForEachDialogPage(const TVisit& visit) {
    TJobStorage storage;
    storage.SmtpRecipient = "admin@example.org";
    storage.SmtpSender = "cron@example.org";
    TScheduledJob& job = *storage.JobList().Add();
    job.Title = "Sicherung";
    job.Command = "/usr/bin/rsync";
    job.Active = true;
    job.Frequency = frMonthly;
    job.Day = -5;
    job.WeekDay = wdFriday;
    job.FailureMail.Enabled = true;
    job.FailureMail.Attachments = {"/var/log/sicherung.log", "/var/log/rsync.log"};

    TwVelmorCronEdit edit(nullptr, storage);
    RunDialog(
        &edit, [&] { return edit.EditJob(job); },
        [&] {
            VisitPages(&edit, "pcSettings", "edit", visit);
            // VisitPages leaves the last page selected. The page with the inner control must be in
            // front again, or its pages would be visited while hidden.
            Find<QTabWidget>(&edit, "pcSettings")->setCurrentIndex(1);
            VisitPages(&edit, "pcFrequency", "edit_tsAusfuehrung", visit);
        },
        clCancel);

    TwVelmorCronSettings settings(nullptr, storage);
    RunDialog(
        &settings, [&] { return settings.Execute(); },
        [&] { VisitPages(&settings, "pcSettings", "settings", visit); }, clCancel);

    TwVelmorCronLastRun lastRun(nullptr);
    // Visited once as a whole, so its name has no page part.
    RunDialog(
        &lastRun, [&] { return lastRun.Execute(job); }, [&] { visit(&lastRun, "lastrun"); }, clCancel);
}

} // namespace vmc::test
