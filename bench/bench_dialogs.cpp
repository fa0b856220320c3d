// What a user waits for in the job editor: opening it on a job with every page filled and confirming
// it, and the next-run preview that follows each keystroke in a schedule control.
#include "vmc_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace vmc;

void FillJob(TScheduledJob& job) {
    job.Title = "Sicherung";
    job.Command = "/usr/bin/rsync";
    job.Active = true;
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays{wdMonday, wdWednesday, wdFriday};
    job.StartTime = EncodeTime(8, 0, 0);
    job.EndTime = EncodeTime(18, 0, 0);
    job.Interval = 15;
    job.SuccessMail.Enabled = true;
    job.FailureMail.Enabled = true;
    for (int i = 0; i < 20; ++i)
        job.FailureMail.Attachments.push_back("/var/log/sicherung-" + std::to_string(i) + ".log");
}

void BM_EditorOpenAndConfirm(benchmark::State& state) {
    TJobStorage storage;
    TScheduledJob& job = *storage.JobList().Add();
    FillJob(job);
    for (auto _ : state) {
        TwVelmorCronEdit dialog(nullptr, storage);
        QTimer::singleShot(0, &dialog, [&] { dialog.OkButton()->click(); });
        benchmark::DoNotOptimize(dialog.EditJob(job));
    }
}
BENCHMARK(BM_EditorOpenAndConfirm)->Unit(benchmark::kMillisecond);

// The preview has something to compute: an active daily job on every weekday, whose next run follows the
// interval that is being typed.
void BM_NextRunPreviewPerKeystroke(benchmark::State& state) {
    TJobStorage storage;
    TwVelmorCronEdit dialog(nullptr, storage);
    dialog.findChild<QCheckBox*>("cbActive")->setChecked(true);
    dialog.findChild<QTabWidget*>("pcFrequency")->setCurrentIndex(frDaily);
    for (QCheckBox* day : dialog.findChildren<QCheckBox*>(
             QRegularExpression("^cbDaily(Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day$")))
        day->setChecked(true);
    auto* interval = dialog.findChild<QSpinBox*>("edDailyInterval");
    auto* preview = dialog.findChild<QLabel*>("txNextRun");
    int value = 1;
    for (auto _ : state) {
        value = value % 1440 + 1;
        interval->setValue(value);
    }
    if (preview->text().isEmpty())
        state.SkipWithError("the preview shows no next run");
}
BENCHMARK(BM_NextRunPreviewPerKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
