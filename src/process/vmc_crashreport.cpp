/*
 * Writes a report file when the process receives a fatal signal, and can then start the program
 * again. InstallCrashReporter copies the paths and arguments into static buffers before it
 * registers the handler, which works from those alone. ConfigureCrashReporter may come later and
 * only adds to the settings; it passes the restart wish to the handler through a separate flag.
 * Whether a report is still to be sent is recorded in its file name alone, which
 * PendingCrashReports reads and MarkCrashReportSent changes.
 */
#include "vmc_crashreport.h"

#include "vmc_atomicfile.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vmc {
namespace {

// Everything the signal handler needs is prepared here beforehand: inside the handler only
// async-signal-safe calls are allowed, and no memory may be allocated.
constexpr size_t MaxPath = 4096;
// Arguments past this count are not passed on at a restart; RestartArguments has one more slot for
// the null pointer that execv needs at the end.
constexpr int MaxArgs = 64;
constexpr const char* ReportPrefix = "crash-";
constexpr const char* ReportExtension = ".txt";
constexpr const char* SentExtension = ".sent";
// Room for the handler, the report and the unwinder when the thread's own stack is used up.
constexpr size_t HandlerStackSize = 256 * 1024;

char ReportFolder[MaxPath];
char ProgramPath[MaxPath];
char ArgumentText[MaxArgs][512];
char* RestartArguments[MaxArgs + 1];
alignas(16) char HandlerStack[HandlerStackSize];
std::time_t StartSeconds = 0;
int MinimumUptime = 0;
// Kept apart from Settings because the handler cannot take the mutex: the interrupted thread might
// be holding it.
volatile sig_atomic_t RestartWanted = 0;

std::mutex SettingsMutex;
TCrashReporterSettings Settings;

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (Speicherzugriffsfehler)";
    case SIGBUS:
        return "SIGBUS (Busfehler)";
    case SIGILL:
        return "SIGILL (ungültiger Befehl)";
    case SIGFPE:
        return "SIGFPE (Rechenfehler)";
    case SIGABRT:
        return "SIGABRT (Abbruch)";
    default:
        return "?";
    }
}

// A small buffer that formats without allocating.
class TSafeText {
public:
    void Add(const char* text) {
        // Text that does not fit is cut off; one byte is always left for the closing zero.
        while (*text && FLength + 1 < sizeof FBuffer)
            FBuffer[FLength++] = *text++;
        FBuffer[FLength] = 0;
    }
    void AddNumber(long long value, int width = 0) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negated as unsigned, since the smallest long long has no positive counterpart.
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        // The digits are stored last one first, so zeros added at the end come out in front: 7
        // with width 2 is stored as "70" and written as "07".
        while (n < width)
            digits[n++] = '0';
        if (negative)
            Add("-");
        char out[2] = {0, 0};
        while (n)
            out[0] = digits[--n], Add(out);
    }
    // UTC as yyyy-mm-dd hh:nn:ss; the conversion to local time is not safe inside a signal handler.
    void AddUtc(std::time_t seconds) {
        long long days = seconds / 86400;
        long long rest = seconds % 86400;
        // Counts the days from 1 March of year 0, so that a leap day falls at the end of a year,
        // and splits them into eras of 400 years, or 146097 days. Day 0 of 1970 becomes 719468:
        // era 4, day 135080 of the era, year 369 of the era, day 306 of that year. The input must
        // not lie before 1970.
        days += 719468;
        const long long era = days / 146097;
        const long long doe = days - era * 146097;
        const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const long long mp = (5 * doy + 2) / 153;
        const long long d = doy - (153 * mp + 2) / 5 + 1;
        // Months count from March as 0, so 10 and 11 are January and February of the next calendar
        // year. In the example, mp is 10 and m is 1, and the year is 369 + 1600 + 1 = 1970.
        const long long m = mp < 10 ? mp + 3 : mp - 9;
        AddNumber(yoe + era * 400 + (m <= 2), 4), Add("-"), AddNumber(m, 2), Add("-"), AddNumber(d, 2);
        Add(" "), AddNumber(rest / 3600, 2), Add(":"), AddNumber(rest / 60 % 60, 2), Add(":"),
            AddNumber(rest % 60, 2);
    }
    const char* Text() const { return FBuffer; }
    size_t Length() const { return FLength; }
    void WriteTo(int fd) const { WriteAll(fd, {FBuffer, FLength}); }

private:
    char FBuffer[MaxPath + 256] = {};
    size_t FLength = 0;
};

void WriteReport(int sig, std::time_t now) {
    TSafeText name;
    // Time and process id keep the reports of different crashes apart, as in
    // crash-1700000000-42.txt.
    name.Add(ReportFolder), name.Add("/"), name.Add(ReportPrefix), name.AddNumber(now), name.Add("-");
    name.AddNumber(::getpid()), name.Add(ReportExtension);
    // Readable by the owner only. If the file cannot be created, the report is dropped but the
    // handler still goes on to the restart.
    const int fd = ::open(name.Text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    TSafeText head;
    head.Add("velmorCron Absturzbericht\nVersion: " VMC_VERSION "\nZeit (UTC): ");
    head.AddUtc(now);
    head.Add("\nProgramm: "), head.Add(ProgramPath);
    head.Add("\nProzess: "), head.AddNumber(::getpid());
    head.Add("\nSignal: "), head.AddNumber(sig), head.Add(" "), head.Add(SignalName(sig));
    head.Add("\n\nAufrufstapel:\n");
    // Written before the stack is walked, so that the head survives if the walk itself crashes.
    head.WriteTo(fd);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
}

// Returns only if execv fails; the handler then ends the process with the original signal.
void Restart() {
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr); // the new program must not start with the signal blocked
    ::execv(ProgramPath, RestartArguments);
}

void OnFatalSignal(int sig) {
    const std::time_t now = std::time(nullptr);
    WriteReport(sig, now);
    // The minimum uptime prevents an endless loop of crashes at start: with 60, a crash after 59
    // seconds ends the program and one after 60 restarts it.
    if (RestartWanted && now - StartSeconds >= MinimumUptime)
        Restart();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A stack overflow leaves no room on the stack for the handler; it runs on a stack of its own. Only the
// thread that installs the reporter gets it, which is the user-interface thread.
void UseHandlerStack() {
    stack_t stack{};
    stack.ss_sp = HandlerStack;
    stack.ss_size = sizeof HandlerStack;
    ::sigaltstack(&stack, nullptr);
}

// Cuts text that is too long and always closes it with a zero; size must be at least 1.
void CopyText(char* target, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

} // namespace

void InstallCrashReporter(int argc, char** argv, const std::string& reportFolder, int minimumUptimeSeconds) {
    CopyText(ReportFolder, sizeof ReportFolder, reportFolder);
    std::error_code ec;
    // The link names the running program whatever argv[0] or the working folder say. If it cannot
    // be read, the path stays empty and a restart fails.
    CopyText(ProgramPath, sizeof ProgramPath, fs::read_symlink("/proc/self/exe", ec).string());
    const int kept = std::min(argc, MaxArgs);
    for (int i = 0; i < kept; ++i) {
        CopyText(ArgumentText[i], sizeof ArgumentText[i], argv[i]);
        RestartArguments[i] = ArgumentText[i];
    }
    RestartArguments[kept] = nullptr;
    StartSeconds = std::time(nullptr);
    MinimumUptime = minimumUptimeSeconds;
    void* warmUp[1];
    ::backtrace(warmUp, 1); // loads the unwinder now, not inside the handler
    UseHandlerStack();
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // The handler is reset on entry, so a second fault of the same kind inside it ends the process
    // instead of recursing. The signal stays unblocked, so the final raise takes effect at once,
    // and the handler runs on the stack set up above.
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (int sig : FatalSignals)
        ::sigaction(sig, &action, nullptr);
}

void ConfigureCrashReporter(const TCrashReporterSettings& settings) {
    std::lock_guard lock(SettingsMutex);
    if (!settings.MailAddr.empty())
        Settings.MailAddr = settings.MailAddr;
    if (!settings.SmtpServer.empty())
        Settings.SmtpServer = settings.SmtpServer;
    Settings.AutoSend = Settings.AutoSend || settings.AutoSend;
    // The higher value wins, so a later call cannot switch the restart off.
    Settings.AutoRestart = std::max(Settings.AutoRestart, settings.AutoRestart);
    RestartWanted = Settings.AutoRestart > 0;
}

TCrashReporterSettings CrashReporterSettings() {
    std::lock_guard lock(SettingsMutex);
    return Settings;
}

std::vector<std::string> PendingCrashReports(const std::string& reportFolder) {
    std::vector<std::string> reports;
    std::error_code ec;
    // A folder that cannot be opened yields an empty list, not an exception.
    for (const auto& entry : fs::directory_iterator(reportFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && name.starts_with(ReportPrefix) && name.ends_with(ReportExtension))
            reports.push_back(entry.path().string());
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

bool MarkCrashReportSent(const std::string& reportFile) {
    std::error_code ec;
    fs::rename(reportFile, reportFile + SentExtension, ec);
    return !ec;
}

} // namespace vmc
