// How fast the outbox drains to a local SMTP server (aiosmtpd, the tests' smtp_sink.py), plain and over
// TLS from the first byte with a certificate of an authority made for the run: a backlog of 5,000 mails
// left by an earlier run, sent as the program sends it, in one dialogue of one helper. Beside it, in the
// same run, the anchors: the same mails over one dialogue straight from memory, the floor of the backlog
// that the server and the helper set; one mail per start of the helper, four at once, as the program sent
// them before; and the bare start and end of the helper, the floor of one mail per helper.
#include "vmc_eventlog.h"
#include "vmc_mailapart.h"
#include "vmc_outbox.h"
#include "vmc_paths.h"
#include "vmc_statusmailer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

using namespace vmc;

namespace {

constexpr int BacklogCount = 5000;

// The tests' SMTP server on a free loopback port, storing what it takes in a folder of its own; with tls,
// speaking TLS from the first byte with a certificate for 127.0.0.1 of an authority of its own.
class TLocalSmtpServer {
public:
    explicit TLocalSmtpServer(bool tls) {
        QStringList options{VMC_SMTP_SINK, FDir.path()};
        if (tls) {
            QProcess maker;
            maker.start("/usr/bin/python3", {VMC_MAKE_TEST_CA, FAuthority.path()});
            maker.waitForFinished(20000);
            options << "--tls" << FAuthority.path() << "--implicit-tls";
        }
        FProcess.start("/usr/bin/python3", options);
        if (FProcess.waitForReadyRead(20000))
            FPort = FProcess.readLine().trimmed().toInt();
        if (FPort == 0)
            std::fprintf(stderr, "The SMTP server did not start: %s\n",
                         FProcess.readAllStandardError().constData());
    }
    ~TLocalSmtpServer() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    TLocalSmtpServer(const TLocalSmtpServer&) = delete;
    TLocalSmtpServer& operator=(const TLocalSmtpServer&) = delete;

    bool Running() const { return FPort != 0; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
    std::string CaFile() const { return FAuthority.filePath("ca.pem").toStdString(); }
    int Messages() const {
        return static_cast<int>(QDir(FDir.path()).entryList({"*.eml"}, QDir::Files).size());
    }
    int Connections() const {
        std::ifstream log(FDir.filePath("connections.log").toStdString());
        int lines = 0;
        for (std::string line; std::getline(log, line);)
            ++lines;
        return lines;
    }

private:
    QTemporaryDir FDir;
    QTemporaryDir FAuthority;
    QProcess FProcess;
    int FPort = 0;
};

// The benchmarks' argument: 1 for TLS.
bool WithTls(const benchmark::State& state) {
    return state.range(0) == 1;
}

// A status mail as a job sends it, with twenty lines of captured output.
TOutgoingMail StatusMail(int number) {
    TStatusMail mail;
    mail.Sender = "backup@example.org";
    mail.Recipients = {"admin@example.org"};
    mail.Subject = "Sicherung erfolgreich " + std::to_string(number);
    mail.BodyLines = {
        "Die Aufgabe Sicherung wurde am 05.03.2024 um 14:07:09 gestartet und erfolgreich beendet.", "",
        "Konsolenausgaben:"};
    for (int line = 0; line < 20; ++line)
        mail.BodyLines.push_back("  > Kopiere /daten/archiv/größe-2024-03-05.tar ... fertig");
    return BuildOutgoingMail(mail, {}, EncodeDateTime(2024, 3, 5, 14, 7, 9));
}

// A data folder of its own, the helper of the build, and the mailer's entries kept off the terminal.
class TOutboxSetup {
public:
    TOutboxSetup() {
        SetProgramFileForTests(FDir.path().toStdString() + "/velmorCron");
        SetMailHelperForTests(VMC_MAIL_HELPER);
        ::dup2(FDevNull, STDERR_FILENO);
    }
    ~TOutboxSetup() {
        ::dup2(FSavedStderr, STDERR_FILENO);
        ::close(FSavedStderr);
        ::close(FDevNull);
        SetMailHelperForTests({});
        SetProgramFileForTests({});
    }
    TOutboxSetup(const TOutboxSetup&) = delete;
    TOutboxSetup& operator=(const TOutboxSetup&) = delete;

private:
    QTemporaryDir FDir;
    int FDevNull = ::open("/dev/null", O_WRONLY);
    int FSavedStderr = ::dup(STDERR_FILENO);
};

// The backlog as the program sends it at its start: every mail of the outbox, with its log entries and
// its outcome, until the outbox is empty.
void BM_OutboxBacklog(benchmark::State& state) {
    TOutboxSetup setup;
    TLocalSmtpServer server(WithTls(state));
    if (!server.Running()) {
        state.SkipWithError("no SMTP server");
        return;
    }
    TJobStorage storage;
    storage.SmtpHost = server.Host();
    if (WithTls(state)) {
        storage.SmtpEncryption = meTls;
        storage.SmtpCaFile = server.CaFile();
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int number = 1; number <= BacklogCount; ++number)
            StoreInOutbox(OutboxFolder(),
                          {EncodeDateTime(2024, 3, 5, 14, 7, 9),
                           "Sicherung erfolgreich " + std::to_string(number), StatusMail(number)});
        TEventLog log([] { return 1000; });
        TStatusMailer mailer(storage, log);
        int mostInMemory = 0;
        QEventLoop loop;
        QObject::connect(&mailer, &TStatusMailer::MailFinished, [&] {
            mostInMemory = std::max(mostInMemory, mailer.InMemory());
            if (mailer.Pending() == 0)
                loop.quit();
        });
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        mailer.SendLeftovers();
        loop.exec();
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        state.counters["mails_per_s"] = BacklogCount / seconds;
        state.counters["sent"] = server.Messages();
        state.counters["connections"] = server.Connections();
        state.counters["most_in_memory"] = mostInMemory;
        mailer.Shutdown(std::chrono::milliseconds(0));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BacklogCount);
}
BENCHMARK(BM_OutboxBacklog)
    ->ArgName("tls")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The same mails over one dialogue straight from memory, without the outbox, the log and the mailer:
// the floor of the backlog.
void BM_OneDialogue(benchmark::State& state) {
    TOutboxSetup setup;
    TLocalSmtpServer server(WithTls(state));
    if (!server.Running()) {
        state.SkipWithError("no SMTP server");
        return;
    }
    const TOutgoingMail mail = StatusMail(1);
    const std::atomic<bool> abort = false;
    TMailConnection connection;
    connection.Host = server.Host();
    connection.Encryption = WithTls(state) ? meTls : meNone;
    connection.CaFile = WithTls(state) ? server.CaFile() : std::string();
    QElapsedTimer clock;
    clock.start();
    {
        TSmtpApart dialogue(connection, {}, abort);
        for (auto _ : state)
            if (dialogue.Send(mail))
                state.SkipWithError("refused");
    }
    state.counters["mails_per_s"] =
        static_cast<double>(state.iterations()) / (static_cast<double>(clock.nsecsElapsed()) / 1e9);
    state.counters["connections"] = server.Connections();
}
BENCHMARK(BM_OneDialogue)
    ->ArgName("tls")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The anchor: each mail in a helper and a dialogue of its own, four at once, as the program sent the
// outbox before.
void BM_OneMailPerHelper(benchmark::State& state) {
    static std::unique_ptr<TOutboxSetup> setup;
    static std::unique_ptr<TLocalSmtpServer> server;
    // A thread must not leave its loop early: the first would end the server under the others.
    static std::mutex errorMutex;
    static std::string firstError;
    static int errors = 0;
    if (state.thread_index() == 0) {
        firstError.clear();
        errors = 0;
        setup = std::make_unique<TOutboxSetup>();
        server = std::make_unique<TLocalSmtpServer>(WithTls(state));
    }
    const TOutgoingMail mail = StatusMail(1);
    const std::atomic<bool> abort = false;
    TMailConnection connection;
    connection.Encryption = WithTls(state) ? meTls : meNone;
    // All threads begin and end their loops together; the first of them times the whole.
    QElapsedTimer clock;
    for (auto _ : state) {
        if (!clock.isValid())
            clock.start();
        // The server is there once the loops have begun.
        connection.Host = server->Host();
        connection.CaFile = WithTls(state) ? server->CaFile() : std::string();
        if (const TMailResult error = SendSmtpApart(connection, mail, {}, abort)) {
            const std::lock_guard lock(errorMutex);
            firstError = firstError.empty() ? error->Text : firstError;
            ++errors;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        state.counters["mails_per_s"] = static_cast<double>(state.iterations() * state.threads()) /
                                        (static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["connections"] = server->Connections();
        state.counters["failed"] = errors;
        state.SetLabel(firstError);
        server.reset();
        setup.reset();
    }
}
BENCHMARK(BM_OneMailPerHelper)
    ->ArgName("tls")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(100)
    ->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The floor of one mail per helper: its start, a dialogue closed before it begins, and its end.
void BM_BareHelperStart(benchmark::State& state) {
    TOutboxSetup setup;
    const TOutgoingMail mail = StatusMail(1);
    const std::atomic<bool> abort = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendSmtpApart({}, mail, {}, abort));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareHelperStart)->Iterations(400)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
