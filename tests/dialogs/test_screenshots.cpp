// Pictures of every dialog and of every page of the job editor, saved into the build folder so that a
// person can look at them.
#include "dialog_driver.h"
#include "vmc_edit.h"
#include "vmc_lrun.h"
#include "vmc_opt.h"

#include <QDir>
#include <QLabel>
#include <QTabWidget>

using namespace vmc;
using namespace vmc::test;

namespace {

// A wrapped text that needs more height at its width than its place has is cut off at the bottom.
void ExpectNoTextCut(TvmDialog* dialog, const QString& name) {
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->wordWrap())
            continue;
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << name.toStdString() << ": " << label->text().toStdString();
    }
}

void Save(TvmDialog* dialog, const QString& name) {
    ExpectNoTextCut(dialog, name);
    QDir().mkpath(VMC_SCREENSHOT_DIR);
    const QString path = QString(VMC_SCREENSHOT_DIR) + '/' + name + ".png";
    const QPixmap picture = dialog->grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

// Every page of the page control, each shown in turn.
void SavePages(TvmDialog* dialog, const char* pagesName, const QString& prefix) {
    auto* pages = Find<QTabWidget>(dialog, pagesName);
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        Save(dialog, prefix + '_' + pages->widget(i)->objectName());
    }
}

TEST(Screenshots, OfEveryDialogAndPage) {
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
            SavePages(&edit, "pcSettings", "edit");
            Find<QTabWidget>(&edit, "pcSettings")->setCurrentIndex(1);
            SavePages(&edit, "pcFrequency", "edit_tsAusfuehrung");
        },
        clCancel);

    TwVelmorCronSettings settings(nullptr, storage);
    RunDialog(
        &settings, [&] { return settings.Execute(); },
        [&] { SavePages(&settings, "pcSettings", "settings"); }, clCancel);

    TwVelmorCronLastRun lastRun(nullptr);
    RunDialog(
        &lastRun, [&] { return lastRun.Execute(job); }, [&] { Save(&lastRun, "lastrun"); }, clCancel);
}

} // namespace
