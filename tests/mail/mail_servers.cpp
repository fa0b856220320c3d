/*
 * Starts the helper processes behind the mail tests and reads back what they recorded. The SMTP
 * sink reports its port on standard output and leaves its messages and logs as files in a
 * temporary folder, which the accessors read. The POP3 server gets its ports beforehand through a
 * generated configuration that uses the test authority's certificate. The shared instances are
 * created on first request and destroyed by a GoogleTest environment. A failed start is kept as
 * text in Error(), which tests check before they use a server.
 */
#include "mail_servers.h"

#include "vmc_mailapart.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace vmc::test {
namespace {

// A test program with the mail servers sends its mail through the helper of this build, which is not
// beside the test program.
const bool UsesBuiltMailHelper = (SetMailHelperForTests(BuiltMailHelper), true);

constexpr int StartTimeoutMs = 20000;

// A bound loopback socket on a port the system chose.
int BindLoopback(int& port) {
    // The port stays 0 in the zeroed address, which makes bind choose a free one; getsockname then
    // reads back which one it was. On failure the result is -1 and port keeps its value.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The socket is closed again so that the server can bind the port itself. The result is 0 if no
// port could be bound.
int FreePort() {
    int port = 0;
    const int fd = BindLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Probes with a real connection that is closed at once; without a listener, loopback refuses it
// immediately, so polling stays quick.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string ProcessOutput(QProcess& process) {
    return process.readAllStandardOutput().toStdString() + process.readAllStandardError().toStdString();
}

// The sink's file names: 0001, 0002, ...
std::string MessageBase(int number) {
    // Four is the minimum width: 7 gives "0007", 12345 stays "12345".
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')).toStdString();
}

// The holder is a function-local static, so the accessor can fill it on demand and the environment
// can empty it.
std::unique_ptr<TSmtpSink>& SinkInstance() {
    static std::unique_ptr<TSmtpSink> instance;
    return instance;
}

std::unique_ptr<TTestAuthority>& AuthorityInstance() {
    static std::unique_ptr<TTestAuthority> instance;
    return instance;
}

std::unique_ptr<TPop3Server>& Pop3Instance() {
    static std::unique_ptr<TPop3Server> instance;
    return instance;
}

class TServersEnvironment : public ::testing::Environment {
public:
    // Runs after the last test but before main returns, so the QProcess members aren't left to
    // static destruction. The authority goes after the POP3 server, whose configuration names its
    // certificate files. Resetting a holder that was never filled does nothing.
    void TearDown() override {
        SinkInstance().reset();
        Pop3Instance().reset();
        AuthorityInstance().reset();
    }
};

// The initializer registers the environment before main runs; GoogleTest takes ownership and
// deletes it.
[[maybe_unused]] const auto* const Environment = ::testing::AddGlobalTestEnvironment(new TServersEnvironment);

} // namespace

TTestAuthority::TTestAuthority() {
    ::chmod(FDir.path().toLocal8Bit().constData(), 0755);
    QProcess maker;
    maker.start("/usr/bin/python3", {VMC_MAKE_TEST_CA, FDir.path()});
    // Waiting for the end ensures the certificate files are written before a configuration refers
    // to them.
    if (!maker.waitForFinished(StartTimeoutMs) || maker.exitCode() != 0)
        FError = "the test authority was not made: " + ProcessOutput(maker);
}

TSmtpSink::TSmtpSink(const QStringList& options) {
    FProcess.start("/usr/bin/python3", QStringList{VMC_SMTP_SINK, FDir.path()} + options);
    // Waiting also ends when the process stops, so a script that fails at once doesn't cost the
    // full timeout.
    const bool ready = QTest::qWaitFor(
        [&] { return FProcess.canReadLine() || FProcess.state() == QProcess::NotRunning; }, StartTimeoutMs);
    // The first line is the port number. toInt gives 0 for other text, so the check for 0 below
    // covers a timeout, an early exit and an unreadable line alike.
    if (ready && FProcess.canReadLine())
        FPort = FProcess.readLine().trimmed().toInt();
    if (FPort == 0)
        FError = "the SMTP server did not start: " + ProcessOutput(FProcess);
}

TSmtpSink::~TSmtpSink() {
    FProcess.kill();
    // Reaps the killed process before the members, among them its folder, are destroyed.
    FProcess.waitForFinished();
}

std::string TSmtpSink::Path(const std::string& name) const {
    return FDir.filePath(QString::fromStdString(name)).toStdString();
}

int TSmtpSink::MessageCount() const {
    // Counts only the .json files, since a message also has an .eml file of the same number.
    return static_cast<int>(QDir(FDir.path()).entryList({"*.json"}, QDir::Files).size());
}

QJsonObject TSmtpSink::Message(int number) const {
    // Message(1) reads 0001.json; text that isn't valid JSON yields an empty object.
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(Path(MessageBase(number) + ".json"))))
        .object();
}

std::string TSmtpSink::RawMessage(int number) const {
    return ReadFile(Path(MessageBase(number) + ".eml"));
}

std::string TSmtpSink::AuthLog() const {
    // A missing log counts as no log-in attempts.
    return QFile::exists(QString::fromStdString(Path("auth.log"))) ? ReadFile(Path("auth.log")) : "";
}

int TSmtpSink::Connections() const {
    const std::string log = ReadFile(Path("connections.log"));
    // Counts line ends, so a line still being written isn't included.
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

// Both ports must be known before WriteConfig puts them into the file.
TPop3Server::TPop3Server() : FPort(FreePort()), FTlsPort(FreePort()) {
    WriteConfig();
    // Its own process group, so that it can be stopped together with its helper processes.
    FProcess.setChildProcessModifier([] { ::setsid(); });
    // -F keeps Dovecot in the foreground; otherwise the started process would exit and look like a
    // failed start.
    FProcess.start("/usr/sbin/dovecot", {"-F", "-c", QString::fromStdString(Path("dovecot.conf"))});
    const bool ready = QTest::qWaitFor(
        [&] { return FProcess.state() == QProcess::NotRunning || (Accepts(FPort) && Accepts(FTlsPort)); },
        StartTimeoutMs);
    // The wait also succeeds when the process has ended, so the state is checked again.
    if (!ready || FProcess.state() == QProcess::NotRunning)
        FError = "the POP3 server did not start: " + ProcessOutput(FProcess) + Log();
}

// After setsid the process id is also the group id, and a negative id signals the whole group. The
// check for an id above 0 matters: kill with 0 would signal the test program's own group.
TPop3Server::~TPop3Server() {
    // Told all at once, the server does not wait for its helpers to go away one by one.
    if (FProcess.processId() > 0)
        ::kill(-static_cast<pid_t>(FProcess.processId()), SIGTERM);
    if (!FProcess.waitForFinished())
        FProcess.kill();
}

std::string TPop3Server::Path(const std::string& name) const {
    return FDir.filePath(QString::fromStdString(name)).toStdString();
}

std::string TPop3Server::Log() const {
    return ReadFile(Path("dovecot.log"));
}

void TPop3Server::WriteConfig() const {
    // The server's own users read the folder and the password file; the mail user creates its home.
    ::chmod(FDir.path().toLocal8Bit().constData(), 0755);
    // mkdir's mode is reduced by the umask, so chmod sets it again. The folder must be writable
    // for everyone because the mail user, nobody, creates its home there.
    const std::string home = Path("home");
    ::mkdir(home.c_str(), 01777);
    ::chmod(home.c_str(), 01777);
    WriteFile(Path("passwd"), std::string(User) + ":{PLAIN}" + Password + "\n");
    ::chmod(Path("passwd").c_str(), 0644);
    // A leading "<" makes Dovecot read the value from that file, and %u becomes the user name, so
    // the home of "probe" is home/probe. Plaintext log-ins are allowed because one port has no
    // TLS. Failed log-ins are answered without delay, which keeps tests of refused passwords
    // quick. TestAuthority() creates the certificates here if no test has asked for them yet.
    WriteFile(Path("dovecot.conf"),
              "protocols = pop3\n"
              "listen = 127.0.0.1\n"
              "base_dir = " +
                  Path("run") +
                  "\n"
                  "state_dir = " +
                  Path("state") +
                  "\n"
                  "ssl = yes\n"
                  "ssl_cert = <" +
                  TestAuthority().Folder() +
                  "/server.pem\n"
                  "ssl_key = <" +
                  TestAuthority().Folder() +
                  "/server.key\n"
                  "disable_plaintext_auth = no\n"
                  "auth_mechanisms = plain\n"
                  "auth_failure_delay = 0\n"
                  "log_path = " +
                  Path("dovecot.log") +
                  "\n"
                  "mail_location = maildir:~/Maildir\n"
                  "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " +
                  Path("passwd") +
                  "\n}\n"
                  "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" +
                  home +
                  "/%u\n}\n"
                  "service pop3-login {\n"
                  "  inet_listener pop3 {\n    port = " +
                  std::to_string(FPort) +
                  "\n  }\n"
                  "  inet_listener pop3s {\n    port = " +
                  std::to_string(FTlsPort) +
                  "\n    ssl = yes\n  }\n"
                  "}\n"
                  "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n");
}

TLocalPort::TLocalPort(bool listening) {
    // Nothing calls accept. When listening, the kernel still completes the handshake, so a client
    // connects and then waits for a greeting.
    FSocket = BindLoopback(FPort);
    if (listening)
        ::listen(FSocket, 16);
}

TLocalPort::~TLocalPort() {
    ::close(FSocket);
}

TSmtpSink& SmtpSink() {
    // An instance that failed to start is kept too, so later tests see the same Error() instead of
    // waiting for another start.
    if (!SinkInstance())
        SinkInstance() = std::make_unique<TSmtpSink>();
    return *SinkInstance();
}

TTestAuthority& TestAuthority() {
    if (!AuthorityInstance())
        AuthorityInstance() = std::make_unique<TTestAuthority>();
    return *AuthorityInstance();
}

TPop3Server& Pop3Server() {
    if (!Pop3Instance())
        Pop3Instance() = std::make_unique<TPop3Server>();
    return *Pop3Instance();
}

} // namespace vmc::test
