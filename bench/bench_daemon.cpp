// The daemon for servers beside cron, both started the same way on the same machine with 1,000 jobs:
// how long until each is ready to schedule, and how much memory each keeps resident at rest; beside them
// an empty program on the same Qt libraries as the daemon. velmorcrond
// is ready when it writes its ready line; cron when it first goes to sleep after reading its crontab.
// cron reads only the system's spool folder, so it runs as root in a mount namespace of its own with a
// private crontab laid over that folder; without root or cron its benchmark is skipped.
#include "bench_jobs.h"
#include "vmc_jobfile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int JobCount = 1000;

fs::path NewFolder() {
    char name[] = "/tmp/vmc-bench-daemon-XXXXXX";
    return fs::path(::mkdtemp(name));
}

// The value of a field of /proc/PID/status in kB, 0 once the process is gone.
long StatusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

std::string Command(pid_t pid) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

// Sums every process of the session the started program leads, so a forking daemon counts whole.
long ResidentKb(pid_t leader) {
    long sum = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        if (pid == leader || ::getsid(pid) == leader)
            sum += StatusField(pid, "VmRSS");
    }
    return sum;
}

struct TStarted {
    pid_t Pid = -1;
    int Out = -1;
};

TStarted Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    TStarted started;
    if (::posix_spawn(&started.Pid, args[0], &actions, &attributes, args.data(), envp.data()) != 0)
        started.Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    started.Out = pipeFds[0];
    return started;
}

void Stop(const TStarted& started) {
    ::kill(-started.Pid, SIGTERM);
    ::waitpid(started.Pid, nullptr, 0);
    ::close(started.Out);
}

bool ReadUntil(int fd, const std::string& text) {
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, static_cast<size_t>(n));
        if (seen.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void Report(benchmark::State& state, double startMs, long restKb) {
    state.counters["startup_ms"] = startMs;
    state.counters["resident_MB"] = static_cast<double>(restKb) / 1024.0;
}

// Starts the program as often as the benchmark asks, and measures it once it has written its ready text
// and then rested for 3 s.
void MeasureAtRest(benchmark::State& state, const std::vector<std::string>& argv,
                   const std::vector<std::string>& env, const std::string& readyText) {
    for (auto _ : state) {
        const auto start = Clock::now();
        const TStarted started = Spawn(argv, env);
        if (started.Pid < 0 || !ReadUntil(started.Out, readyText)) {
            state.SkipWithError((argv.front() + " did not get ready").c_str());
            break;
        }
        const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        Report(state, startMs, ResidentKb(started.Pid));
        Stop(started);
    }
}

void DaemonAtRest(benchmark::State& state) {
    const fs::path folder = NewFolder();
    fs::copy_file(VMC_DAEMON, folder / "velmorcrond");
    fs::create_directory(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all);
    vmc::TJobStorage storage;
    for (int i = 0; i < JobCount; ++i) {
        vmc::TScheduledJob& job = *storage.JobList().Add();
        vmc::FillJob(job, i);
        job.Command = "/bin/true";
        job.FailureMail.Enabled = false;
    }
    storage.SaveToFile((folder / "velmorCron.xml").string());
    const std::vector<std::string> env = {"HOME=" + folder.string(),
                                          "XDG_RUNTIME_DIR=" + (folder / "run").string(),
                                          "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    MeasureAtRest(state, {(folder / "velmorcrond").string(), "--headless"}, env, "Aufgabenplaner bereit");
    fs::remove_all(folder);
}

// What any program costs that loads Qt's core and its D-Bus module as the daemon does, and nothing else:
// the floor below which the daemon cannot go while it is built on them.
void QtFloorAtRest(benchmark::State& state) {
    MeasureAtRest(state, {VMC_QT_FLOOR}, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, "bereit");
}

std::string CronLine(int i) {
    std::ostringstream line;
    line << (i * 7) % 60 << ' ' << i % 24 << " * * " << (i % 7) << " /bin/true # Aufgabe " << i << '\n';
    return line.str();
}

void CronAtRest(benchmark::State& state) {
    if (::geteuid() != 0 || !fs::exists("/usr/sbin/cron")) {
        state.SkipWithError("cron needs root and /usr/sbin/cron");
        return;
    }
    const fs::path folder = NewFolder();
    fs::create_directories(folder / "crontabs");
    fs::create_directories(folder / "cron.d");
    {
        std::ofstream tab(folder / "crontabs" / "root");
        for (int i = 0; i < JobCount; ++i)
            tab << CronLine(i);
    }
    fs::permissions(folder / "crontabs" / "root", fs::perms::owner_read | fs::perms::owner_write);
    const std::string script = "mount --bind " + (folder / "crontabs").string() +
                               " /var/spool/cron/crontabs && " + "mount --bind " +
                               (folder / "cron.d").string() + " /etc/cron.d && " + "exec /usr/sbin/cron -f";
    for (auto _ : state) {
        const auto start = Clock::now();
        const TStarted cron =
            Spawn({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script},
                  {"PATH=/usr/sbin:/usr/bin:/bin"});
        // Ready when cron, no longer the shell that mounts its folders, sleeps for the first time.
        while (cron.Pid > 0 && !(Command(cron.Pid) == "cron" && ProcessState(cron.Pid) == 'S'))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        Report(state, startMs, ResidentKb(cron.Pid));
        Stop(cron);
    }
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(DaemonAtRest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CronAtRest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(QtFloorAtRest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
