// A job that follows another, as the program runs it: the time from the predecessor's last moment (its
// script writes the clock just before it ends) until the follower's process has started, with the ticks
// running, the completion handled and logged, and the job file saved after each run. The anchor beside it
// is the bare start of the same program from this process.
#include "vmc_jobevents.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

// Drives a chain of two jobs 300 times within one benchmark iteration and sets its delay against
// plain spawns. The spawn samples are taken first, before the scheduler exists. Then the chain
// keeps itself going inside the event loop: the follower's start adds a latency sample, and the
// follower's report starts the predecessor again. The loop ends once enough samples exist or a
// timer gives up, and both sets become percentile counters.
extern char** environ;

using namespace vmc;

namespace {

// Wall clock rather than a steady one, because the value is compared with a time that another
// process takes from date.
int64_t SystemUSecs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Takes the samples by value, so sorting leaves the caller's order alone.
double Percentile(std::vector<double> samples, double p) {
    // Without this, size() - 1 would wrap around for an empty set; -1 marks that nothing was
    // measured.
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    // Rounds to the nearest rank: with 300 samples, 0.99 * 299 + 0.5 = 296.51 gives index 296, and
    // 1.0 gives the last, 299.
    return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1) + 0.5)];
}

void ReportSpread(benchmark::State& state, const std::string& name, const std::vector<double>& samples) {
    state.counters[name + "_p50_ms"] = Percentile(samples, 0.5);
    state.counters[name + "_p99_ms"] = Percentile(samples, 0.99);
    state.counters[name + "_max_ms"] = Percentile(samples, 1.0);
}

// How long a bare posix_spawn of /bin/true takes to return, in milliseconds.
std::vector<double> BareSpawns(int count) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        pid_t pid = -1;
        const int64_t begin = SystemUSecs();
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0) {
            // The clock is read before waitpid, so the child's own run time stays out of the
            // sample.
            samples.push_back(static_cast<double>(SystemUSecs() - begin) / 1000);
            ::waitpid(pid, nullptr, 0);
        }
    }
    return samples;
}

void BM_PredecessorEndToFollowerStart(benchmark::State& state) {
    constexpr int Runs = 300;
    std::vector<double> latency;
    std::vector<double> floor;
    for (auto _ : state) {
        floor = BareSpawns(Runs);
        QTemporaryDir dir;
        SetProgramFileForTests(dir.filePath("velmorCron").toStdString());
        const std::string endFile = dir.filePath("end").toStdString();
        TJobStorage storage;
        storage.SetFileName(JobFilePath());
        TScheduledJob& backup = *storage.JobList().Add();
        backup.Active = true;
        backup.Title = "Sicherung";
        backup.Command = "/bin/sh";
        // Seconds followed by six digits of the fraction form microseconds since the epoch, the
        // unit of SystemUSecs().
        backup.Parameters = "-c 'date +%s%6N > \"" + endFile + "\"'";
        TScheduledJob& report = *storage.JobList().Add();
        report.Active = true;
        report.Title = "Bericht";
        report.Command = "/bin/true";
        report.Frequency = frEvent;
        SetChainLinks(report.Events, {{backup.Id(), coSucceeded}});

        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        TScheduler scheduler(storage);
        scheduler.EventLog().SetDebugOutput(devNull);
        QEventLoop loop;
        const QString reportId = QString::fromStdString(report.Id());
        QObject::connect(&scheduler.Engine(), &TJobEngine::ProcessStarted, [&](const QString& jobId) {
            if (jobId != reportId)
                return;
            // Taken before the file is opened, so reading it does not count as latency.
            const int64_t now = SystemUSecs();
            int64_t end = 0;
            std::ifstream(endFile) >> end;
            latency.push_back(static_cast<double>(now - end) / 1000);
        });
        QObject::connect(&scheduler, &TScheduler::RunReported, [&](const QString& jobId) {
            if (jobId != reportId)
                return;
            if (static_cast<int>(latency.size()) >= Runs)
                loop.quit();
            else
                QTimer::singleShot(0, [&] { scheduler.Engine().Run(backup, rtRunNow); });
        });
        scheduler.EnableWatchdog();
        scheduler.SetSchedulerActive(true);
        QTimer::singleShot(0, [&] { scheduler.Engine().Run(backup, rtRunNow); });
        // Ends the wait after two minutes if the chain stalls; the count below then reports the
        // error.
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
        loop.exec();
        scheduler.RequestEnd();
        ::close(devNull);
        SetProgramFileForTests({});
        if (static_cast<int>(latency.size()) < Runs)
            state.SkipWithError("not every follower started");
    }
    ReportSpread(state, "end_to_start", latency);
    ReportSpread(state, "floor_spawn", floor);
}
// One iteration only: latency outlives the loop body, so a second pass would begin with its 300
// samples already counted.
BENCHMARK(BM_PredecessorEndToFollowerStart)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
