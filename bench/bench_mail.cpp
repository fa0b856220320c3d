// The status mail on the user-interface thread: building a failure mail with many captured lines in
// its travel form, and what a caller pays to hand a mail over while the worker waits for a server that
// never answers. Against such a server, how many mails are tried in a time-out's span and how much memory
// the mails waiting behind them hold.
#include "bench_memory.h"
#include "vmc_clock.h"
#include "vmc_eventlog.h"
#include "vmc_jobthread.h"
#include "vmc_mailformat.h"
#include "vmc_paths.h"
#include "vmc_statusmail.h"
#include "vmc_statusmailer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

using namespace vmc;

namespace {

constexpr int ConsoleLineCount = 10000;

void FillJob(TScheduledJob& job) {
    job.Title = "Sicherung";
    job.CaptureOutput = true;
    job.SetLastRun(EncodeDateTime(2024, 3, 5, 14, 7, 9));
    TJobMail& mail = job.FailureMail;
    mail.Enabled = true;
    mail.Subject = "Sicherung fehlgeschlagen: Größe überschritten";
    mail.Sender = "Jörg Cron <backup@example.org>";
    mail.Recipient = "admin@example.org;ops@example.org";
    mail.CCRecipient = "chef@example.org";
    mail.Attachments = {"/var/log/sicherung.log", "/var/log/bericht ä.txt"};
}

void BM_ComposeAndFormat(benchmark::State& state) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    FillJob(job);
    TConsoleLines lines;
    for (int i = 0; i < ConsoleLineCount; ++i) {
        lines.Append("Kopiere /daten/archiv/größe-2024-03-05.tar ... fertig");
        lines.EndLine();
    }
    for (auto _ : state) {
        auto mail = ComposeStatusMail(job, false, ecTimedOutEnded, MailExcerpt(lines));
        TOutgoingMail out = BuildOutgoingMail(*mail, {}, job.LastRun());
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * ConsoleLineCount);
}
BENCHMARK(BM_ComposeAndFormat)->Unit(benchmark::kMillisecond);

// A loopback port that takes connections and never answers.
int SilentPort(int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(fd, SOMAXCONN);
    return ntohs(address.sin_port);
}

// A data folder of its own, a server that never answers, and the mailer's entries kept off the terminal.
class TSilentServerSetup {
public:
    TSilentServerSetup() {
        SetProgramFileForTests(FDir.path().toStdString() + "/velmorCron");
        Storage.SmtpHost = "127.0.0.1:" + std::to_string(SilentPort(FListener));
        ::dup2(FDevNull, STDERR_FILENO);
        FillJob(Job);
    }
    ~TSilentServerSetup() {
        ::dup2(FSavedStderr, STDERR_FILENO);
        ::close(FSavedStderr);
        ::close(FDevNull);
        ::close(FListener);
        SetProgramFileForTests({});
    }
    TSilentServerSetup(const TSilentServerSetup&) = delete;
    TSilentServerSetup& operator=(const TSilentServerSetup&) = delete;

    TJobStorage Storage;
    TScheduledJob& Job = *Storage.JobList().Add();

private:
    QTemporaryDir FDir;
    int FListener = -1;
    int FDevNull = ::open("/dev/null", O_WRONLY);
    int FSavedStderr = ::dup(STDERR_FILENO);
};

void BM_SendStatusMailWhileServerIsSilent(benchmark::State& state) {
    TSilentServerSetup setup;
    {
        TEventLog log([] { return 1000; });
        TStatusMailer mailer(setup.Storage, log);
        const TConsoleExcerpt lines{TStringList(20, "Kopiere /daten/archiv ... fertig"), 0, {}};
        for (auto _ : state)
            mailer.SendStatusMail(setup.Job, false, lines);
        mailer.Shutdown(std::chrono::milliseconds(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendStatusMailWhileServerIsSilent)->Iterations(2000)->Unit(benchmark::kMicrosecond);

double ResidentMegabytes() {
    return static_cast<double>(ResidentBytes()) / (1024.0 * 1024.0);
}

void RunEventsFor(std::chrono::milliseconds span) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Failure mails of 5,000 captured lines each, one every 100 ms, to a server that takes the connection and
// never greets, with a response time-out of 2 s. Counted: the attempts over within 11 s, which hold five
// time-out spans, as attempts per span (with the default time-out of 60 s, the mails tried per minute),
// and the memory the program has grown by once the mails are queued.
void BM_SilentServerBacklog(benchmark::State& state) {
    constexpr int MailCount = 60;
    constexpr auto Interval = std::chrono::milliseconds(100);
    constexpr auto Timeout = std::chrono::seconds(2);
    constexpr auto Window = std::chrono::seconds(11);
    TSilentServerSetup setup;
    const TConsoleExcerpt lines{
        TStringList(5000, "Kopiere /daten/archiv/größe-2024-03-05.tar ... 4711 Bytes fertig"), 0, {}};
    for (auto _ : state) {
        TEventLog log([] { return 1000; });
        TStatusMailer mailer(setup.Storage, log);
        TMailTimeouts timeouts;
        timeouts.Response = Timeout;
        mailer.SetTimeouts(timeouts);
        int tried = 0;
        QObject::connect(&mailer, &TStatusMailer::MailFinished, [&] { ++tried; });
        const double before = ResidentMegabytes();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < MailCount; ++i) {
            mailer.SendStatusMail(setup.Job, false, lines);
            RunEventsFor(Interval);
        }
        const double grown = ResidentMegabytes() - before;
        malloc_trim(0);
        state.counters["rss_growth_trimmed_MB"] = ResidentMegabytes() - before;
        RunEventsFor(Window - std::chrono::milliseconds(clock.elapsed()));
        state.counters["tried"] = tried;
        state.counters["tried_per_timeout"] = static_cast<double>(tried) / (Window / Timeout);
        state.counters["rss_growth_MB"] = grown;
        state.counters["queued"] = MailCount;
        mailer.Shutdown(std::chrono::milliseconds(0));
    }
}
BENCHMARK(BM_SilentServerBacklog)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
