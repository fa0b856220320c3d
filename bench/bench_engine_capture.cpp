// Console capture: a program's 100 MB through the capture and the completion handling that logs every
// line, against the floors measured in the same run: cat of the same file into /dev/null, the same bytes
// through a pipe into a reader that drops them, and the log file's bytes written to a file. And the
// scheduler's own processor time while a captured program just waits.
#include "bench_memory.h"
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
#include <string>
#include <vector>

extern char** environ;

using namespace vmc;

namespace {

constexpr int64_t OutputBytes = 100 * 1000 * 1000;
constexpr int64_t LineBytes = 64;
constexpr int64_t MB = 1000 * 1000;
constexpr int PipeBytes = 1 << 20; // as the capture asks for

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
    // 10-ms timer notes the longest time the event loop was held up. The time until the run's end
    // reaches the scheduler counts as capture, the rest as completion.
    void RunToEnd(TScheduledJob& job) {
        QEventLoop loop;
        QElapsedTimer phase;
        QObject::connect(&Scheduler.Engine(), &TJobEngine::JobDone, &loop,
                         [&] { CaptureMSecs += static_cast<double>(phase.nsecsElapsed()) / 1e6; });
        QObject::connect(&Scheduler, &TScheduler::RunReported, &loop, [&] {
            RunMSecs += static_cast<double>(phase.nsecsElapsed()) / 1e6;
            loop.quit();
        });
        QElapsedTimer clock;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout,
                         [&] { LongestGapMSecs = std::max(LongestGapMSecs, clock.restart()); });
        clock.start();
        beat.start();
        phase.start();
        Scheduler.Engine().Run(job);
        loop.exec();
    }

    QTemporaryDir Dir;
    int DevNull = -1;
    int SavedStderr = -1;
    TJobStorage Storage;
    TScheduler Scheduler{Storage};
    qint64 LongestGapMSecs = 0;
    double CaptureMSecs = 0;
    double RunMSecs = 0;
};

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void SpawnAndWait(const std::vector<std::string>& args, int stdoutFd) {
    const pid_t pid = Spawn(args, stdoutFd);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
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
    const auto perRun = [&](double msecs) { return msecs / static_cast<double>(state.iterations()); };
    state.counters["capture_ms"] = perRun(bench.CaptureMSecs);
    state.counters["completion_ms"] = perRun(bench.RunMSecs - bench.CaptureMSecs);
}
BENCHMARK(BM_CapturedRunUntilLogged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor of any capture: cat writes the file into a pipe of the capture's size, and this process
// reads it in reads of that size and drops the bytes.
void BM_CatThroughPipeIntoReader(benchmark::State& state) {
    const std::string& file = OutputFile();
    std::vector<char> buffer(PipeBytes);
    for (auto _ : state) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        ::fcntl(fds[1], F_SETPIPE_SZ, PipeBytes);
        const pid_t pid = Spawn({"cat", file}, fds[1]);
        ::close(fds[1]);
        int64_t read = 0;
        for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;)
            read += n;
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
        if (read != OutputBytes)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * OutputBytes);
}
BENCHMARK(BM_CatThroughPipeIntoReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor of writing the log: the log file's bytes for the output (" > ", the line, CR LF) appended
// in slices of 1 MB to a new file; the file is removed between runs, untimed, as above.
void BM_WriteLogFileBytes(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/velmorCron.log";
    const std::string line = " > " + std::string(LineBytes - 1, 'x') + "\r\n";
    std::string slice;
    while (slice.size() + line.size() <= size_t{1} << 20)
        slice += line;
    const int64_t lines = OutputBytes / LineBytes,
                  linesPerSlice = static_cast<int64_t>(slice.size() / line.size());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        for (int64_t written = 0; written < lines; written += linesPerSlice) {
            const int64_t count = std::min(linesPerSlice, lines - written);
            if (::write(fd, slice.data(), static_cast<size_t>(count) * line.size()) < 0)
                state.SkipWithError("write failed");
        }
        ::close(fd);
        state.PauseTiming();
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * lines * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_WriteLogFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
