// The scheduler as the program runs it, on a real event loop with real processes: how soon after its
// moment a due job's process runs, and how late the ticks come while runs complete and a job file of
// 10,000 jobs is saved after each of them. Each benchmark is one pass of real seconds.
#include "bench_jobs.h"
#include "vmc_clock.h"
#include "vmc_cronsystem.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

extern char** environ;

using namespace vmc;

namespace {

int64_t NowMSecs() {
    return ToMSecs(Now());
}

// The value below which the share p of the samples lies.
template <typename T> double Percentile(std::vector<T> samples, double p) {
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return static_cast<double>(samples[index]);
}

template <typename T>
void ReportSpread(benchmark::State& state, const std::string& name, const std::vector<T>& samples) {
    state.counters[name + "_p50_ms"] = Percentile(samples, 0.5);
    state.counters[name + "_p99_ms"] = Percentile(samples, 0.99);
    state.counters[name + "_max_ms"] = Percentile(samples, 1.0);
}

// A data folder of its own for the job file and the log file; the log's console copy goes nowhere.
class TSchedulerBench {
public:
    TSchedulerBench() : FDevNull(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {
        SetProgramFileForTests(FDir.path().toStdString() + "/velmorCron");
        Storage.SetFileName(JobFilePath());
    }
    ~TSchedulerBench() {
        SetProgramFileForTests({});
        ::close(FDevNull);
    }
    TSchedulerBench(const TSchedulerBench&) = delete;
    TSchedulerBench& operator=(const TSchedulerBench&) = delete;

    // A job that runs /bin/true once at the moment.
    TScheduledJob& AddDueJob(int64_t dueMSecs) {
        TScheduledJob& job = *Storage.JobList().Add();
        job.Active = true;
        job.Title = "Fällig " + std::to_string(Storage.JobList().Count());
        job.Command = "/bin/true";
        job.Frequency = frOnce;
        job.DateTime = FromMSecs(dueMSecs);
        return job;
    }

    // The scheduler starts as the program starts it and runs until quit or for at most this long.
    void Run(TScheduler& scheduler, int64_t msecs) {
        scheduler.EventLog().SetDebugOutput(FDevNull);
        scheduler.EnableWatchdog();
        scheduler.SetSchedulerActive(true);
        QTimer::singleShot(static_cast<int>(msecs), &Loop, &QEventLoop::quit);
        Loop.exec();
        scheduler.RequestEnd();
    }

    TJobStorage Storage;
    QEventLoop Loop;

private:
    QTemporaryDir FDir;
    int FDevNull;
};

// The first whole second that leaves the set-up time to settle.
int64_t FirstSecond() {
    return (NowMSecs() / 1000 + 2) * 1000;
}

// The local wall clock, as the scheduler reads it, but in microseconds: a start a fraction of a
// millisecond after its moment does not count as on time.
class TMicroClock {
public:
    TMicroClock() {
        const double gap = static_cast<double>(NowMSecs() - SystemUSecs() / 1000);
        FLocalUSecs = std::llround(gap / 1000) * 1'000'000; // time zones differ by whole seconds
    }
    int64_t NowUSecs() const { return SystemUSecs() + FLocalUSecs; }

private:
    static int64_t SystemUSecs() {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
    int64_t FLocalUSecs;
};

double MSecsOf(int64_t usecs) {
    return static_cast<double>(usecs) / 1000;
}

// The floor of this machine: a batch of programs started back to back with nothing else between the
// starts, each sample the time from the batch's beginning until its start returned. The batch's children
// are reaped before the next batch begins, as the scheduler's runs of one second end before the next.
void BareSpawnBatches(int batches, int batchSize, std::vector<double>& samples) {
    const TMicroClock clock;
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (int b = 0; b < batches; ++b) {
        std::vector<pid_t> pids;
        const int64_t begin = clock.NowUSecs();
        for (int i = 0; i < batchSize; ++i) {
            pid_t pid = -1;
            if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0)
                pids.push_back(pid);
            samples.push_back(MSecsOf(clock.NowUSecs() - begin));
        }
        for (const pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
    }
}

// 1,000 jobs due within 20 seconds: each second 10 of them on the whole second, the others spread across
// it. A start counts at the moment the engine reports the job's process started, before the run is
// logged; the runs that end meanwhile are handled and saved as in the program. The floor of the same run
// is a bare loop that starts as many programs at once as come due on each whole second, half of its
// batches before the scheduler's seconds and half after them, so that both see the same machine.
void BM_DueToProcessStarted(benchmark::State& state) {
    constexpr int JobCount = 1000;
    constexpr int Seconds = 20;
    constexpr int OnTheSecond = 10;
    std::vector<double> onTheSecond, spread, floor;
    std::vector<double> firstOnTheSecond; // how soon each second's batch begins: the timer and the pass
    for (auto _ : state) {
        BareSpawnBatches(Seconds / 2, OnTheSecond, floor);
        TSchedulerBench bench;
        const TMicroClock clock;
        std::mt19937 random(15);
        std::uniform_int_distribution<int64_t> withinSecond(1, 999);
        const int64_t first = FirstSecond();
        QHash<QString, int64_t> due; // by job id, in milliseconds
        for (int i = 0; i < JobCount; ++i) {
            const int64_t offset = i / Seconds < OnTheSecond ? 0 : withinSecond(random);
            const int64_t moment = first + (i % Seconds) * 1000 + offset;
            due.insert(QString::fromStdString(bench.AddDueJob(moment).Id()), moment);
        }
        TScheduler scheduler(bench.Storage);
        int started = 0;
        std::unordered_set<int64_t> firstSeconds;
        QObject::connect(&scheduler.Engine(), &TJobEngine::ProcessStarted, [&](const QString& jobId) {
            const int64_t moment = due.value(jobId);
            const double late = MSecsOf(clock.NowUSecs() - moment * 1000);
            (moment % 1000 == 0 ? onTheSecond : spread).push_back(late);
            if (moment % 1000 == 0 && firstSeconds.insert(moment).second)
                firstOnTheSecond.push_back(late);
            if (++started == JobCount)
                bench.Loop.quit();
        });
        bench.Run(scheduler, first - NowMSecs() + Seconds * 1000 + 2000);
        if (started != JobCount)
            state.SkipWithError("not every job started");
        BareSpawnBatches(Seconds / 2, OnTheSecond, floor);
    }
    std::vector<double> all = onTheSecond;
    all.insert(all.end(), spread.begin(), spread.end());
    ReportSpread(state, "all", all);
    ReportSpread(state, "whole_second", onTheSecond);
    ReportSpread(state, "whole_second_first", firstOnTheSecond);
    ReportSpread(state, "spread", spread);
    ReportSpread(state, "floor_batch", floor);
}
BENCHMARK(BM_DueToProcessStarted)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The daemon's load of a soak: 300 jobs that run /bin/true every minute, five due together, each five a
// second after the five before, in the running system as the daemon starts it, with the history, the log file
// and the job file's saves. Each minute's starts meet the completions, rows and saves of the seconds before
// them. The floor is the bare loop in batches of five, half of them before the minutes and half after.
// Argument: minutes.
void BM_DueToStartUnderSustainedLoad(benchmark::State& state) {
    constexpr int JobCount = 300;
    constexpr int Together = 5;
    const auto minutes = static_cast<int>(state.range(0));
    std::vector<double> late, floor;
    for (auto _ : state) {
        const int floorBatches = minutes * 60 / 2;
        BareSpawnBatches(floorBatches, Together, floor);
        const QTemporaryDir dir;
        SetProgramFileForTests(dir.path().toStdString() + "/velmorCron");
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const TMicroClock clock;
        {
            TCronSystem system;
            system.Storage().SetFileName(JobFilePath());
            const int64_t first = FirstSecond();
            QHash<QString, int64_t> due; // by job id: its last run a minute ago, in milliseconds
            for (int i = 0; i < JobCount; ++i) {
                TScheduledJob& job = *system.Storage().JobList().Add();
                job.Active = true;
                job.Title = "Minütlich " + std::to_string(i);
                job.Command = "/bin/true";
                job.Frequency = frDaily;
                job.WeekDays = TWeekDays(127);
                job.EndTime = EncodeTime(23, 59, 59);
                job.Interval = 1;
                job.SetLastRun(FromMSecs(first - 60000 + i / Together * 1000));
                due.insert(QString::fromStdString(job.Id()), first + i / Together * 1000);
            }
            system.EventLog().SetDebugOutput(devNull);
            // The last run has just become the start: the next run is due a minute after it.
            QObject::connect(
                &system.Scheduler().Engine(), &TJobEngine::ProcessStarted, [&](const QString& jobId) {
                    late.push_back(MSecsOf(clock.NowUSecs() - due.value(jobId) * 1000));
                    const TScheduledJob* job = system.Storage().JobList().FindById(jobId.toStdString());
                    due.insert(jobId, ToMSecs(job->LastRun()) + 60000);
                });
            system.Start();
            system.Scheduler().SetSchedulerActive(true);
            QEventLoop loop;
            QTimer::singleShot(static_cast<int>(first - NowMSecs()) + minutes * 60000 - 500, &loop,
                               &QEventLoop::quit);
            loop.exec();
            system.RequestEnd();
        }
        ::close(devNull);
        SetProgramFileForTests({});
        BareSpawnBatches(floorBatches, Together, floor);
    }
    state.counters["starts"] = static_cast<double>(late.size());
    ReportSpread(state, "due_to_start", late);
    ReportSpread(state, "floor_batch", floor);
}
BENCHMARK(BM_DueToStartUnderSustainedLoad)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Watches the scheduler's tick timer: when it fires against when it was set to fire.
class TTickProbe : public QObject {
public:
    explicit TTickProbe(QTimer& timer) : FTimer(timer) {
        FTimer.installEventFilter(this);
        // Connected after the scheduler's own handler, so it sees the timer set for the next tick.
        connect(&FTimer, &QTimer::timeout, this, &TTickProbe::NoteNextTick);
    }
    void NoteNextTick() { FPlanned = NowMSecs() + FTimer.remainingTime(); }
    const std::vector<int64_t>& Lateness() const { return FLateness; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FTimer && event->type() == QEvent::Timer && FPlanned > 0)
            FLateness.push_back(std::max<int64_t>(NowMSecs() - FPlanned, 0));
        return false;
    }

private:
    QTimer& FTimer;
    int64_t FPlanned = 0;
    std::vector<int64_t> FLateness;
};

// 10,000 jobs that are not due (each had its run a minute ago) and two runs a second for 20 seconds, one on
// the whole second and one half a second later; each completion is logged and saves the whole job file.
void BM_TickLatenessWhileSaving(benchmark::State& state) {
    constexpr int JobCount = 10000;
    constexpr int Seconds = 20;
    std::vector<int64_t> lateness;
    int completions = 0;
    for (auto _ : state) {
        TSchedulerBench bench;
        const int64_t first = FirstSecond();
        for (int i = 0; i < JobCount - 2 * Seconds; ++i) {
            TScheduledJob& job = *bench.Storage.JobList().Add();
            FillJob(job, i);
            job.Active = true;
            job.Command = "/bin/true";
            if (job.Frequency == frOnce || job.Frequency == frStartUp)
                job.Frequency = frDaily;
            job.WeekDays = TWeekDays(127);
            job.Interval = static_cast<uint16_t>(60 + i % 60);
            job.SetLastRun(FromMSecs(NowMSecs() - 60000));
        }
        for (int s = 0; s < Seconds; ++s) {
            bench.AddDueJob(first + s * 1000);
            bench.AddDueJob(first + s * 1000 + 500);
        }
        TScheduler scheduler(bench.Storage);
        QObject::connect(&scheduler.Engine(), &TJobEngine::JobDone, [&] { ++completions; });
        const TTickProbe probe(*scheduler.findChild<QTimer*>("tiWatchdog")); // from the second tick on
        bench.Run(scheduler, first - NowMSecs() + Seconds * 1000 + 1000);
        lateness = probe.Lateness();
    }
    state.counters["ticks"] = static_cast<double>(lateness.size());
    state.counters["completions"] = completions;
    ReportSpread(state, "late", lateness);
}
BENCHMARK(BM_TickLatenessWhileSaving)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
