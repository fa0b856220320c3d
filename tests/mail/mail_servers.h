// Real mail servers on loopback for the tests: an SMTP server that stores what it receives, a POP3
// server, and ports that refuse connections or take them and never answer. Each server starts once per
// test program, on a free port, when a test first asks for it.
#pragma once

#include "test_files.h"

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace vmc::test {

// The mail helper of this build: a test that sends mail in its own process points the program at it, a
// test of a copied program copies it beside the program.
inline constexpr const char* BuiltMailHelper = VMC_MAIL_HELPER;

// A certificate authority made for this test program and a server certificate for 127.0.0.1 it signed:
// ca.pem, server.pem, server.key in Folder().
class TTestAuthority {
public:
    TTestAuthority();
    const std::string& Error() const { return FError; }
    std::string Folder() const { return FDir.path().toStdString(); }
    std::string CaFile() const { return Folder() + "/ca.pem"; }

private:
    QTemporaryDir FDir;
    std::string FError;
};

class TSmtpSink {
public:
    // Options of smtp_sink.py that make the server slow or silent at some point of the dialogue.
    explicit TSmtpSink(const QStringList& options = {});
    ~TSmtpSink();
    TSmtpSink(const TSmtpSink&) = delete;
    TSmtpSink& operator=(const TSmtpSink&) = delete;

    // Empty while the server runs, else why it could not start.
    const std::string& Error() const { return FError; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }

    // Messages are numbered from 1 in the order they arrived.
    int MessageCount() const;
    // Envelope and decoded view: mail_from, rcpt_tos, headers, body_encoding, body_charset, body_lines,
    // attachments (name, encoding, data in base64).
    QJsonObject Message(int number) const;
    std::string RawMessage(int number) const;
    int Connections() const;
    // One line per log-in attempt: mechanism, user, "tls" or "plain", "ok" or "refused".
    std::string AuthLog() const;

private:
    std::string Path(const std::string& name) const;

    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
    std::string FError;
};

class TPop3Server {
public:
    static constexpr const char* User = "probe";
    static constexpr const char* Password = "Pa55-wort!";

    TPop3Server();
    ~TPop3Server();
    TPop3Server(const TPop3Server&) = delete;
    TPop3Server& operator=(const TPop3Server&) = delete;

    const std::string& Error() const { return FError; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
    // POP3 over TLS from the start, with the test authority's certificate.
    std::string TlsHost() const { return "127.0.0.1:" + std::to_string(FTlsPort); }
    // The server's own log, with a line for every log-in.
    std::string Log() const;

private:
    std::string Path(const std::string& name) const;
    void WriteConfig() const;

    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
    int FTlsPort = 0;
    std::string FError;
};

// A loopback port that refuses connections (bound, not listening) or, listening, takes them and never
// answers. Nobody else gets the port while the object lives.
class TLocalPort {
public:
    explicit TLocalPort(bool listening);
    ~TLocalPort();
    TLocalPort(const TLocalPort&) = delete;
    TLocalPort& operator=(const TLocalPort&) = delete;

    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

// The servers of this test program, started on first use and stopped when all tests have run.
TSmtpSink& SmtpSink();
TPop3Server& Pop3Server();
TTestAuthority& TestAuthority();

} // namespace vmc::test
