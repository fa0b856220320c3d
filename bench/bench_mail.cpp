// The status mail on the user-interface thread: building a failure mail with many captured lines in
// its travel form, and what a caller pays to hand a mail over while the worker waits for a server that
// never answers.
#include "vmc_clock.h"
#include "vmc_eventlog.h"
#include "vmc_jobthread.h"
#include "vmc_mailformat.h"
#include "vmc_paths.h"
#include "vmc_statusmail.h"
#include "vmc_statusmailer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    ::listen(fd, 16);
    return ntohs(address.sin_port);
}

void BM_SendStatusMailWhileServerIsSilent(benchmark::State& state) {
    QTemporaryDir dir;
    SetProgramFileForTests(dir.path().toStdString() + "/velmorCron");
    int listener = -1;
    TJobStorage storage;
    storage.SmtpHost = "127.0.0.1:" + std::to_string(SilentPort(listener));
    const int devNull = ::open("/dev/null", O_WRONLY);
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    {
        TEventLog log([] { return 1000; });
        TStatusMailer mailer(storage, log);
        TScheduledJob& job = *storage.JobList().Add();
        FillJob(job);
        const TConsoleExcerpt lines{TStringList(20, "Kopiere /daten/archiv ... fertig"), 0, {}};
        for (auto _ : state)
            mailer.SendStatusMail(job, false, lines);
        mailer.Shutdown(std::chrono::milliseconds(0));
    }
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(devNull);
    ::close(listener);
    SetProgramFileForTests({});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendStatusMailWhileServerIsSilent)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
