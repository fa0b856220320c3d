// The resident memory of the running system over many short runs, as the daemon runs them: 1,000 jobs
// that run /bin/true every minute, with the history, the log file and the job file's saves, on a clock
// moved on by a minute as soon as every run of the minute has been handled and recorded. The memory is read
// at rest, after the scheduler's moment of quiet, after the first thousand runs and after each ten
// thousand; once the first thousand have made the caches, the queues and the heap as large as they get, it
// is not to grow any more.
#include "bench_memory.h"
#include "vmc_clock.h"
#include "vmc_cronsystem.h"
#include "vmc_paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

using namespace vmc;

namespace {

constexpr int JobCount = 1000;

// A job that runs /bin/true every minute all day.
void AddMinuteJob(TJobStorage& storage, TDateTime now) {
    TScheduledJob& job = *storage.JobList().Add();
    job.Active = true;
    job.Title = "Minütlich " + std::to_string(storage.JobList().Count());
    job.Command = "/bin/true";
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays(127);
    job.StartTime = EncodeTime(0, 0, 0);
    job.EndTime = EncodeTime(23, 59, 0);
    job.Interval = 1;
    job.SetLastRun(now);
}

// Lets the event loop run until done says so, at most the given time; false when it never did.
template <typename TDone> bool RunUntil(TDone done, int msecs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Argument: the number of runs; its counters give the resident memory after 1,000, 10,000 and 100,000 of
// them as far as it gets, and how much it grew after the first thousand.
void BM_ResidentOverRuns(benchmark::State& state) {
    const int64_t runs = state.range(0);
    for (auto _ : state) {
        const QTemporaryDir dir;
        SetProgramFileForTests(dir.path().toStdString() + "/velmorCron");
        TManualClock clock(EncodeDateTime(2027, 1, 4, 8, 0, 0, 0));
        const TClockOverride useClock(clock);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        {
            TCronSystem system;
            system.Storage().SetFileName(JobFilePath());
            for (int i = 0; i < JobCount; ++i)
                AddMinuteJob(system.Storage(), clock.Now());
            system.EventLog().SetDebugOutput(devNull);
            int64_t reported = 0;
            int64_t recorded = 0;
            QObject::connect(&system.Scheduler(), &TScheduler::RunReported, [&] { ++reported; });
            QObject::connect(&system.Scheduler().History(), &TRunHistory::Recorded, [&] { ++recorded; });
            system.Start();
            system.Scheduler().SetSchedulerActive(true);
            int64_t atFirst = 0;
            int64_t largest = 0;
            while (reported < runs) {
                clock.AdvanceMSecs(60000);
                system.Scheduler().tiWatchdogTimer();
                const int64_t aim = reported + JobCount;
                if (!RunUntil([&] { return reported >= aim && recorded >= aim; }, 60000)) {
                    state.SkipWithError("the runs of a minute were not all handled and recorded");
                    break;
                }
                if (reported != JobCount && reported % 10000 != 0)
                    continue;
                // The memory at rest: after the moment of quiet at which the scheduler trims the heap.
                RunUntil([] { return false; }, 1500);
                const int64_t resident = ResidentBytes();
                if (reported == 1000 || reported == 10000 || reported == 100000)
                    state.counters["MB_at_" + std::to_string(reported)] = static_cast<double>(resident) / 1e6;
                if (reported == JobCount)
                    atFirst = resident;
                else
                    largest = std::max(largest, resident);
            }
            state.counters["runs"] = static_cast<double>(reported);
            state.counters["MB_growth_after_1000"] = static_cast<double>(largest - atFirst) / 1e6;
            system.RequestEnd();
        }
        ::close(devNull);
        SetProgramFileForTests({});
    }
}
BENCHMARK(BM_ResidentOverRuns)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
