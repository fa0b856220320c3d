// One scheduler tick's worth of next-run computations: every job of a large list, in list order.
#include "vmc_clock.h"
#include "vmc_nextrun.h"

#include <benchmark/benchmark.h>

using namespace vmc;

namespace {

constexpr int JobCount = 10000;

// A mix of every frequency and rule, with last runs spread over the past weeks.
void FillJobs(TJobList& list, TDateTime now) {
    for (int i = 0; i < JobCount; ++i) {
        TScheduledJob& job = *list.Add();
        job.Active = true;
        job.Frequency = static_cast<TScheduleFrequency>(i % 5 == 4 ? i % 4 : i % 5);
        job.WeekDays = TWeekDays(static_cast<uint8_t>(1 + i % 127));
        job.WeekDay = static_cast<TWeekDay>(i % 7);
        job.DateTime = job.Frequency == frOnce ? now + (i % 11) - 5 : (i % 1440) / 1440.0;
        job.StartTime = (i % 12) / 24.0;
        job.EndTime = job.StartTime + (i % 10 + 1) / 24.0;
        job.Interval = static_cast<uint16_t>(job.Frequency == frDaily ? 1 + i % 120 : 1 + i % 4);
        job.Day = i % 37 - 5;
        job.RetrieveMissedRun = i % 2 == 0;
        job.StartupWaitMinutes = i % 30;
        job.SetLastRun(i % 9 == 0 ? 0 : now - (i % 400) / 24.0);
    }
}

// As the scheduler tick does it: the clock is read once and every job is judged at that moment.
int64_t Tick(const TJobList& list) {
    const TDateTime now = Now();
    int64_t due = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const TDateTime next = NextRunTime(*list.Items(i), now);
        due += next > 0 && now >= next;
    }
    return due;
}

// The computation alone, on a clock that a test would move.
void BM_TickManualClock(benchmark::State& state) {
    TManualClock clock(EncodeDateTime(2007, 3, 7, 12, 0));
    TClockOverride use(clock);
    TJobList list;
    FillJobs(list, clock.Now());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tick(list));
        clock.AdvanceMSecs(1000);
    }
    state.SetItemsProcessed(state.iterations() * JobCount);
}
BENCHMARK(BM_TickManualClock)->Unit(benchmark::kMicrosecond);

// As the program runs it, on the system's clock.
void BM_TickSystemClock(benchmark::State& state) {
    TJobList list;
    FillJobs(list, Now());
    for (auto _ : state)
        benchmark::DoNotOptimize(Tick(list));
    state.SetItemsProcessed(state.iterations() * JobCount);
}
BENCHMARK(BM_TickSystemClock)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
