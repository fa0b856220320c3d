// The main window: start-up and end with job files of several sizes (layout, job file read, rows built,
// job file and layout written), and a change of the selected job with the job actions that follow it.
#include "vmc_joblist.h"
#include "vmc_jobs.h"
#include "vmc_main.h"
#include "vmc_paths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace vmc {
namespace {

// A program folder of its own with a job file of count daily jobs; the layout goes into it too.
class TProgramFolder {
public:
    explicit TProgramFolder(int count) {
        SetProgramFileForTests(FDir.filePath("velmorCron").toStdString());
        qputenv("XDG_CONFIG_HOME", FDir.filePath("config").toUtf8());
        TJobStorage storage;
        for (int i = 0; i < count; ++i) {
            TScheduledJob& job = *storage.JobList().Add();
            job.Active = i % 3 != 0;
            job.Title = "Aufgabe " + std::to_string(count - i);
            job.Command = "/bin/true";
            job.Frequency = frDaily;
            job.WeekDays = TWeekDays(0x1F);
            job.StartTime = EncodeTime(8, 0, 0);
            job.EndTime = EncodeTime(18, 0, 0);
            job.Interval = 30;
        }
        storage.SaveToFile(JobFilePath());
    }
    ~TProgramFolder() { SetProgramFileForTests({}); }

private:
    QTemporaryDir FDir;
};

// Until the window is on the screen with its rows painted: what a user waits for at the start.
void BM_MainWindowStartUntilShown(benchmark::State& state) {
    const TProgramFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto system = std::make_unique<TCronSystem>();
        auto window = std::make_unique<TwVelmorCronMain>(*system, QStringList{});
        window->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->JobList().model()->rowCount());
        state.PauseTiming();
        window.reset(); // the end, with its save, is measured on its own
        system.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MainWindowStartUntilShown)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// The end of the program: the job file and the layout written.
void BM_MainWindowEnd(benchmark::State& state) {
    const TProgramFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto system = std::make_unique<TCronSystem>();
        auto window = std::make_unique<TwVelmorCronMain>(*system, QStringList{});
        window->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window.reset();
        system.reset();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MainWindowEnd)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SelectJobAndUpdateActions(benchmark::State& state) {
    const TProgramFolder folder(1000);
    TCronSystem system;
    TwVelmorCronMain window(system, {});
    int index = 0;
    for (auto _ : state) {
        window.JobList().SelectJob(index);
        index = (index + 7) % 1000;
    }
    benchmark::DoNotOptimize(window.Actions().acJobExecute->isEnabled());
}
BENCHMARK(BM_SelectJobAndUpdateActions)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vmc
