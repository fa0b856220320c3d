// Console capture: a program's 100 MB through the capture and the completion handling that logs every
// line, against cat of the same file into /dev/null in the same run; and the scheduler's own processor
// time while a captured program just waits.
#include "vmc_jobs.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

extern char** environ;

using namespace vmc;

namespace {

constexpr int64_t OutputBytes = 100 * 1000 * 1000;
constexpr int64_t LineBytes = 64;
constexpr int64_t MB = 1000 * 1000;

// 100 MB of text in lines of 64 bytes, made once for every benchmark here.
const std::string& OutputFile() {
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string file = dir.path().toStdString() + "/lines.txt";
        std::ofstream out(file, std::ios::binary);
        const std::string line = std::string(LineBytes - 1, 'x') + '\n';
        for (int64_t written = 0; written < OutputBytes; written += LineBytes)
            out << line;
        return file;
    }();
    return path;
}

int64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    int64_t kilobytes = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> kilobytes)
            break;
    return kilobytes * 1024;
}

// A scheduler without a window whose log goes to a temporary folder and whose debug output is dropped.
struct TBenchScheduler {
    TBenchScheduler() {
        SetProgramFileForTests(Dir.path().toStdString() + "/velmorCron");
        DevNull = ::open("/dev/null", O_WRONLY);
        SavedStderr = ::dup(STDERR_FILENO);
        ::dup2(DevNull, STDERR_FILENO);
        Scheduler.KeepJobFile();
    }
    ~TBenchScheduler() {
        Scheduler.RequestEnd();
        ::dup2(SavedStderr, STDERR_FILENO);
        ::close(SavedStderr);
        ::close(DevNull);
        SetProgramFileForTests({});
    }
    // Runs the job and returns when its completion has been handled to the last line; meanwhile a
    // 10-ms timer notes the longest time the event loop was held up.
    void RunToEnd(TScheduledJob& job) {
        QEventLoop loop;
        QObject::connect(&Scheduler, &TScheduler::RunReported, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout,
                         [&] { LongestGapMSecs = std::max(LongestGapMSecs, clock.restart()); });
        clock.start();
        beat.start();
        Scheduler.Engine().Run(job);
        loop.exec();
    }

    QTemporaryDir Dir;
    int DevNull = -1;
    int SavedStderr = -1;
    TJobStorage Storage;
    TScheduler Scheduler{Storage};
    qint64 LongestGapMSecs = 0;
};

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

// The anchor: the same file read by cat and thrown away.
void BM_CatIntoDevNull(benchmark::State& state) {
    const std::string& file = OutputFile();
    const int devNull = ::open("/dev/null", O_WRONLY);
    for (auto _ : state)
        SpawnAndWait({"cat", file}, devNull);
    ::close(devNull);
    state.SetBytesProcessed(state.iterations() * OutputBytes);
}
BENCHMARK(BM_CatIntoDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A captured run of cat over the file, from its start until its completion has written every line to
// the log file, the debug output and the list. The memory counters are taken before the first run and
// after the last one's completion; the log file is removed between runs, untimed.
void BM_CapturedRunUntilLogged(benchmark::State& state) {
    const std::string& file = OutputFile();
    TBenchScheduler bench;
    const int64_t residentBefore = ResidentBytes();
    TScheduledJob& job = *bench.Storage.JobList().Add();
    job.Title = "cat";
    job.Command = "cat";
    job.Parameters = file;
    job.CaptureOutput = true;
    const std::string logFile = bench.Scheduler.EventLog().FileName();
    for (auto _ : state) {
        bench.RunToEnd(job);
        state.PauseTiming();
        std::error_code ec;
        if (std::filesystem::file_size(logFile, ec) <
            static_cast<uintmax_t>(OutputBytes / LineBytes * (LineBytes + 4)))
            state.SkipWithError("output not logged in full");
        std::filesystem::remove(logFile, ec);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * OutputBytes);
    state.counters["rss_before_MB"] = static_cast<double>(residentBefore) / MB;
    state.counters["rss_after_MB"] = static_cast<double>(ResidentBytes()) / MB;
    state.counters["longest_loop_gap_ms"] = static_cast<double>(bench.LongestGapMSecs);
}
BENCHMARK(BM_CapturedRunUntilLogged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// For scale: the same bytes through a pipe into a second cat.
void BM_CatThroughPipe(benchmark::State& state) {
    const std::string& file = OutputFile();
    const int devNull = ::open("/dev/null", O_WRONLY);
    for (auto _ : state)
        SpawnAndWait({"sh", "-c", "cat '" + file + "' | cat"}, devNull);
    ::close(devNull);
    state.SetBytesProcessed(state.iterations() * OutputBytes);
}
BENCHMARK(BM_CatThroughPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_IdleCapturedSleep(benchmark::State& state) {
    TBenchScheduler bench;
    TScheduledJob& job = *bench.Storage.JobList().Add();
    job.Title = "sleep";
    job.Command = "sleep";
    job.Parameters = "5";
    job.CaptureOutput = true;
    double processor = 0;
    double elapsed = 0;
    for (auto _ : state) {
        const double before = ProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        bench.RunToEnd(job);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor += ProcessorSeconds() - before;
    }
    state.counters["scheduler_cpu_percent"] = 100.0 * processor / elapsed;
}
BENCHMARK(BM_IdleCapturedSleep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
