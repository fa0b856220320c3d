// Console capture: throughput of a captured program against plain cat, and the scheduler's own
// processor time while a captured program just waits.
#include "vmc_capture.h"
#include "vmc_childprocess.h"
#include "vmc_eventlog.h"
#include "vmc_jobengine.h"
#include "vmc_jobs.h"
#include "vmc_paths.h"

#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

extern char** environ;

using namespace vmc;

namespace {

constexpr int64_t OutputBytes = 100 * 1000 * 1000;

// A scheduler without a window whose log goes to a temporary folder.
struct TBenchScheduler {
    TBenchScheduler() {
        SetProgramFileForTests(Dir.path().toStdString() + "/velmorCron");
        DevNull = ::open("/dev/null", O_WRONLY);
        SavedStderr = ::dup(STDERR_FILENO);
        ::dup2(DevNull, STDERR_FILENO);
    }
    ~TBenchScheduler() {
        ::dup2(SavedStderr, STDERR_FILENO);
        ::close(SavedStderr);
        ::close(DevNull);
        SetProgramFileForTests({});
    }
    // Runs the job and returns when its completion has arrived.
    void RunToEnd(TScheduledJob& job) {
        QEventLoop loop;
        QObject::connect(&Engine, &TJobEngine::JobDone, &loop, &QEventLoop::quit);
        Engine.Run(job);
        loop.exec();
    }

    QTemporaryDir Dir;
    int DevNull = -1;
    int SavedStderr = -1;
    TJobStorage Storage;
    TEventLog Log{[this] { return Storage.MaxLogLines; }};
    TJobEngine Engine{Log};
};

// 100 MB of text in lines of 64 bytes.
std::string MakeOutputFile(const QTemporaryDir& dir) {
    const std::string path = dir.path().toStdString() + "/lines.txt";
    std::ofstream out(path, std::ios::binary);
    std::string line(63, 'x');
    line += '\n';
    for (int64_t written = 0; written < OutputBytes; written += static_cast<int64_t>(line.size()))
        out << line;
    return path;
}

void SpawnAndWait(const std::vector<std::string>& args, int stdoutFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

double ProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_CapturedOutput(benchmark::State& state) {
    TBenchScheduler scheduler;
    const std::string file = MakeOutputFile(scheduler.Dir);
    TScheduledJob& job = *scheduler.Storage.JobList().Add();
    job.Title = "cat";
    job.Command = "cat";
    job.Parameters = file;
    job.CaptureOutput = true;
    for (auto _ : state) {
        scheduler.RunToEnd(job);
        if (job.FConsoleOutput.size() != static_cast<size_t>(OutputBytes / 64 * 65))
            state.SkipWithError("captured output incomplete");
        job.FConsoleOutput.clear();
        job.FConsoleOutput.shrink_to_fit();
    }
    state.SetBytesProcessed(state.iterations() * OutputBytes);
}
BENCHMARK(BM_CapturedOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CatIntoDevNull(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = MakeOutputFile(dir);
    const int devNull = ::open("/dev/null", O_WRONLY);
    for (auto _ : state)
        SpawnAndWait({"cat", file}, devNull);
    ::close(devNull);
    state.SetBytesProcessed(state.iterations() * OutputBytes);
}
BENCHMARK(BM_CatIntoDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The pipe and the line rules alone: the same program read through the capture, with the text
// dropped every megabyte instead of kept whole as a run keeps it.
void BM_CaptureRulesOnly(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = MakeOutputFile(dir);
    for (auto _ : state) {
        TConsoleCapture capture;
        size_t kept = 0;
        std::string error;
        auto process = TChildProcess::Start(
            TLaunch{{"cat", file}, {}, true},
            [&](const char* data, size_t size) {
                capture.Feed(data, size);
                kept += size;
                if (kept > (1U << 20)) {
                    benchmark::DoNotOptimize(capture.Take());
                    kept = 0;
                }
            },
            error);
        QEventLoop loop;
        QObject::connect(process.get(), &TChildProcess::Finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.SetBytesProcessed(state.iterations() * OutputBytes);
}
BENCHMARK(BM_CaptureRulesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// For scale: the same bytes through a pipe into a second cat.
void BM_CatThroughPipe(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = MakeOutputFile(dir);
    const int devNull = ::open("/dev/null", O_WRONLY);
    for (auto _ : state)
        SpawnAndWait({"sh", "-c", "cat '" + file + "' | cat"}, devNull);
    ::close(devNull);
    state.SetBytesProcessed(state.iterations() * OutputBytes);
}
BENCHMARK(BM_CatThroughPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_IdleCapturedSleep(benchmark::State& state) {
    TBenchScheduler scheduler;
    TScheduledJob& job = *scheduler.Storage.JobList().Add();
    job.Title = "sleep";
    job.Command = "sleep";
    job.Parameters = "5";
    job.CaptureOutput = true;
    double processor = 0;
    double elapsed = 0;
    for (auto _ : state) {
        const double before = ProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        scheduler.RunToEnd(job);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor += ProcessorSeconds() - before;
    }
    state.counters["scheduler_cpu_percent"] = 100.0 * processor / elapsed;
}
BENCHMARK(BM_IdleCapturedSleep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
