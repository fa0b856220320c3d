// The two lists of the main window: the event log list kept at a large limit, where every entry removes
// the oldest row, adds one and selects it, and the job list sorting and painting its rows.
#include "vmc_clock.h"
#include "vmc_eventlog.h"
#include "vmc_joblist.h"
#include "vmc_jobs.h"
#include "vmc_loglist.h"
#include "vmc_paths.h"
#include "vmc_runhistory.h"
#include "vmc_scheduler.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using namespace vmc;

namespace {

// The log's debug output would flood the terminal; it goes to /dev/null while a benchmark runs.
class TQuietLog {
public:
    TQuietLog() : FSaved(::dup(STDERR_FILENO)) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
        SetProgramFileForTests(FDir.path().toStdString() + "/velmorCron");
    }
    ~TQuietLog() {
        SetProgramFileForTests({});
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
    }
    TQuietLog(const TQuietLog&) = delete;
    TQuietLog& operator=(const TQuietLog&) = delete;

private:
    QTemporaryDir FDir;
    int FSaved;
};

const QString EntryText = QStringLiteral("Aufgabe \"Sicherung\" beendet mit Ergebnis 0");

// One entry with the list full at MaxLogLines rows (the argument), the view shown and laid out after
// each entry as the event loop would do it.
void BM_LogEntryAtLimit(benchmark::State& state) {
    const auto limit = static_cast<int32_t>(state.range(0));
    TQuietLog quiet;
    TEventLog log([limit] { return limit; });
    TLogListView view(log);
    view.resize(800, 400);
    view.show();
    for (int32_t i = 0; i <= limit; ++i)
        log.WriteLog(static_cast<TLogKind>(i % 4), EntryText);
    QApplication::processEvents();
    for (auto _ : state) {
        log.WriteLog(lkOutput, EntryText);
        QApplication::processEvents();
    }
    if (view.model()->rowCount() != limit + 1 || view.SelectedRow() != limit)
        state.SkipWithError("rows not trimmed or newest row not selected");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogEntryAtLimit)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// 100,000 entries into a shown list limited to 1000 rows, with a repaint every 1000 entries.
void BM_LogFillTrimmed(benchmark::State& state) {
    constexpr int EntryCount = 100000;
    TQuietLog quiet;
    for (auto _ : state) {
        TEventLog log([] { return 1000; });
        TLogListView view(log);
        view.show();
        for (int i = 0; i < EntryCount; ++i) {
            log.WriteLog(static_cast<TLogKind>(i % 4), EntryText);
            if (i % 1000 == 0)
                QApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * EntryCount);
}
BENCHMARK(BM_LogFillTrimmed)->Unit(benchmark::kMillisecond)->Iterations(3);

void AddJobs(TJobStorage& storage, int count) {
    for (int i = 0; i < count; ++i) {
        TScheduledJob& job = *storage.JobList().Add();
        job.Title = "Aufgabe " + std::to_string((i * 7919) % count);
        job.Active = i % 5 != 0;
        job.Frequency = static_cast<TScheduleFrequency>(i % 5);
        job.WeekDays = TWeekDays{wdMonday, wdThursday};
        job.StartTime = EncodeTime(8, 0, 0);
        job.EndTime = EncodeTime(18, 0, 0);
        job.Interval = 15;
        job.Day = 1 + i % 28;
        job.DateTime = Now() + (i % 97) / 24.0;
        // Every tenth job has never run; the others ran at moments spread over the last week, in an
        // order unlike the list's, so that sorting by the last run has keys to sort by.
        if (i % 10 != 0)
            job.SetLastRun(Now() - ((i * 7919) % 10080) / 1440.0);
    }
}

// Sorting the job list by a column (the argument: name, schedule, next run, last run) with 1000 jobs:
// texts and next runs computed per comparison, as the list keeps no cache.
void BM_JobListSort(benchmark::State& state) {
    TJobStorage storage;
    AddJobs(storage, 1000);
    TScheduler scheduler(storage);
    for (int i = 0; i < storage.JobList().Count(); ++i) {
        TRunRecord run; // every job has a last result, of every kind
        run.FTitle = QString::fromStdString(storage.JobList().Items(i)->Title);
        run.FExitCode = i % 7 - 5;
        scheduler.History().Record(run);
    }
    TJobListView view(storage, scheduler);
    view.Rebuild();
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        view.SetSortDescending(false);
        view.SetSortColumn(column);
        view.SetSortDescending(true);
        view.SetSortColumn(-1);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_JobListSort)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// One full paint of a job list page with 50 jobs: every visible cell asks the job for its text, icon,
// colour and font.
void BM_JobListPaint(benchmark::State& state) {
    TJobStorage storage;
    AddJobs(storage, 50);
    const TScheduler scheduler(storage);
    TJobListView view(storage, scheduler);
    view.resize(800, 600);
    view.Rebuild();
    QPixmap target(view.size());
    for (auto _ : state)
        view.render(&target);
}
BENCHMARK(BM_JobListPaint)->Unit(benchmark::kMicrosecond);

// A keystroke in the filter of a shown job list with 10,000 jobs (the argument: 0 for a text that every
// row's schedule matches, 1 for one that leaves a single row), the list laid out afterwards, then the
// filter cleared; and a sort by name while the filter hides all but that row.
void BM_JobListFilter(benchmark::State& state) {
    constexpr int JobCount = 10000;
    TJobStorage storage;
    AddJobs(storage, JobCount);
    const TScheduler scheduler(storage);
    TJobListView view(storage, scheduler);
    view.resize(800, 600);
    view.Rebuild();
    view.show();
    QApplication::processEvents();
    const QString filter = state.range(0) == 0 ? QStringLiteral("m") : QStringLiteral("Aufgabe 4711");
    for (auto _ : state) {
        view.SetFilter(filter);
        QApplication::processEvents();
        view.SetSortColumn(0);
        view.SetSortColumn(-1);
        view.SetFilter({});
        QApplication::processEvents();
    }
    if (view.LastShownRow() != JobCount - 1)
        state.SkipWithError("rows left hidden");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobListFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
