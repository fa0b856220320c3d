// Sends status mails on one worker thread, one after the other in the order they were queued, so the
// user-interface thread never waits for a mail server. A mail is put into the outbox before its first
// attempt and leaves it once the server took it or refused it for good. Log entries and the end of each
// attempt come back as queued signals, in the order they happened.
#pragma once

#include "vmc_curlmail.h"
#include "vmc_eventlog.h"
#include "vmc_outbox.h"
#include "vmc_statusmail.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vmc {

struct TMailServers {
    std::string SmtpHost;
    TMailEncryption Encryption = meNone; // for both servers
    bool SmtpAuth = false;
    std::string SmtpUser;
    std::string SmtpPassword; // scrambled, as the POP3 password
    bool PopBeforeSmtp = false;
    std::string Pop3Host;
    std::string Pop3User;
    std::string Pop3Password; // scrambled; the plain password exists only during the log-in
    std::string CaFile;       // tests trust their own authority; empty: the system's certificate store
};

// The mail servers of the program settings.
TMailServers MailServers(const TJobStorage& settings);

// A new mail, or with StoredFile the next attempt for a mail of the outbox.
struct TMailOrder {
    TStatusMail Mail;
    TMailServers Servers;
    TDateTime Date = 0;
    TMailTimeouts Timeouts;
    // The progress entry before the SMTP dialogue.
    std::string ProgressText = "Status-Mail wird versendet...";
    // A new mail is kept here until the server takes it; when empty it is tried once only.
    std::string Outbox;
    std::string StoredFile;
    uint64_t Id = 0; // given back in the attempt
};

enum class TMailOutcome {
    Sent,
    Kept, // not taken yet and waiting in the outbox
    Lost, // refused for good, or not kept
};

struct TMailAttempt {
    uint64_t Order = 0;
    TMailOutcome Outcome = TMailOutcome::Lost;
    std::string File; // in the outbox
    std::string Subject;
    TDateTime Queued = 0; // the first attempt
    std::string Error;    // why the mail was not taken, when it was not
};

class TMailTransport : public QObject {
    Q_OBJECT
public:
    explicit TMailTransport(QObject* parent = nullptr);
    // Gives up at once on what is still queued.
    ~TMailTransport() override;

    // False once the transport has been shut down: the order is not sent.
    bool Queue(TMailOrder order);

    // Lets the queued mails go out for at most grace, then aborts the rest (a running dialogue ends
    // within about a second) and ends the worker. Their entries and ends are still signalled, queued.
    void Shutdown(std::chrono::milliseconds grace);

signals:
    void LogEntry(vmc::TLogKind kind, const QString& text);
    // The attempt of the oldest unfinished order is over and its screenshot file is gone.
    void Finished(vmc::TMailAttempt attempt);

private:
    void Work();
    void Handle(const TMailOrder& order);
    TMailAttempt SendNew(const TMailOrder& order);
    TMailAttempt SendStored(const TMailOrder& order);
    TMailResult Deliver(const TMailOrder& order, const std::string& progressText,
                        const std::function<TMailResult()>& sendSmtp);
    std::string Keep(const std::string& outbox, const TOutboxMail& mail);
    void Settle(const TMailResult& result, TMailAttempt& attempt);
    std::vector<TLoadedAttachment> LoadAttachments(const std::vector<TMailAttachment>& attachments);
    void DeleteScreenShot(const std::string& path);

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TMailOrder> FQueue;
    bool FStopping = false;
    bool FDone = false;
    std::atomic<bool> FAbort = false;
    std::thread FWorker;
};

} // namespace vmc
