// Sends status mails on worker threads, up to a given number at once, so the user-interface thread never
// waits for a mail server and one server that never answers holds up no more than those few. A new mail
// is put into the outbox by a writer thread of its own before its first attempt, so it need not stay in
// memory while it waits for a free worker, and it leaves the outbox once the server took it or refused it
// for good. An attempt claims the mail's file first, so that no other sender sends it too. Log entries and
// the end of each attempt come back as queued signals; those of one mail come in the order they happened.
#pragma once

#include "vmc_eventlog.h"
#include "vmc_maildialogue.h"
#include "vmc_outbox.h"
#include "vmc_statusmail.h"

#include <QObject>
#include <QString>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    std::string CaFile;       // authorities trusted besides the system's certificate store
    // Set when both passwords are in the desktop's Secret Service instead; they are read just before the
    // log-in.
    std::string PasswordRef;
    bool operator==(const TMailServers&) const = default;
};

// The mail servers of the program settings.
TMailServers MailServers(const TJobStorage& settings);

// A mail of the outbox and what its attempt carries.
struct TStoredOrder {
    std::string File;
    uint64_t Id = 0; // given back in the attempt
    // A new mail's progress entry before its first attempt; without it the entry says that the mail is
    // tried again.
    std::string ProgressText;
};

// A new mail, or with Stored the next attempts for mails of the outbox, all in one dialogue with the
// server.
struct TMailOrder {
    TStatusMail Mail;
    TMailServers Servers;
    TDateTime Date = 0;
    TMailTimeouts Timeouts;
    // The progress entry before the SMTP dialogue of a new mail.
    std::string ProgressText;
    // A new mail is kept here until the server takes it; when empty it is tried once only.
    std::string Outbox;
    uint64_t Id = 0;                  // a new mail's, given back in its attempt
    std::vector<TStoredOrder> Stored; // the oldest first
};

enum class TMailOutcome {
    Sent,
    Kept,  // not taken yet and waiting in the outbox
    Held,  // refused for a reason the mail settings can mend; waits in the outbox for changed settings
    Lost,  // refused for good, or not kept
    Taken, // another sender (another copy, another attempt) took the mail from the outbox first
};

struct TMailAttempt {
    uint64_t Order = 0;
    TMailOutcome Outcome = TMailOutcome::Lost;
    std::string File; // in the outbox
    std::string Subject;
    TDateTime Queued = 0; // the first attempt
    std::string Error;    // why the mail was not taken, when it was not
};

class TBatchDialogue;

class TMailTransport : public QObject {
    Q_OBJECT
public:
    // Sends up to atOnce mails at once.
    explicit TMailTransport(int atOnce = 1, QObject* parent = nullptr);
    // Gives up at once on what is still queued.
    ~TMailTransport() override;

    // Makes an attempt as soon as a worker is free. False once the transport has been shut down: the
    // order is not sent.
    bool Queue(TMailOrder order);
    // Puts a new mail into the order's outbox and signals Kept; a mail the outbox cannot take gets its one
    // attempt at once instead. False once the transport has been shut down.
    bool Keep(TMailOrder order);

    // Returns once every mail handed to Keep is in the outbox or on its way to a worker.
    void WaitUntilKept() { FWriter.waitForDone(); }

    // The mails whose whole text is in memory now: those not yet in the outbox and those being sent.
    int Held() const { return FHeld; }

    // Lets the mails being sent go out for at most grace, then aborts the rest (a running dialogue ends
    // within about a second) and ends the workers; the writer first puts every mail handed to it into the
    // outbox. Their entries and ends are still signalled, queued.
    void Shutdown(std::chrono::milliseconds grace);

signals:
    void LogEntry(vmc::TLogKind kind, const QString& text);
    // A new mail is in the outbox and waits for its first attempt; its screenshot file is gone.
    void Kept(vmc::TMailAttempt attempt);
    // An attempt is over and the screenshot file of its mail is gone.
    void Finished(vmc::TMailAttempt attempt);
    // The mails of the outbox that one order carried have had their attempts, each with its Finished
    // before.
    void DialogueOver();

private:
    // A new mail ready for its first attempt: in the outbox, or in memory when the outbox cannot take it,
    // or refused before any server is asked.
    struct TPreparedMail {
        TMailAttempt Attempt;
        std::optional<TOutgoingMail> Mail;
        TMailResult Refused;
    };

    void Handle(const TMailOrder& order);
    void Prepare(const TMailOrder& order);
    TPreparedMail Build(const TMailOrder& order);
    TMailAttempt SendPrepared(const TMailOrder& order, const TPreparedMail& prepared);
    TMailAttempt SendStored(const TMailOrder& order, const TStoredOrder& stored, TBatchDialogue& dialogue);
    TMailResult Deliver(const TMailOrder& order, const std::string& progressText, bool popFirst,
                        const std::function<TMailResult()>& sendSmtp);
    std::string StoreMail(const std::string& outbox, const TOutboxMail& mail);
    void Settle(const TMailResult& result, TMailAttempt& attempt, const std::string& claimed);
    std::vector<TLoadedAttachment> LoadAttachments(const std::vector<TMailAttachment>& attachments);
    void DeleteScreenShot(const std::string& path);

    bool FStopping = false; // the caller's thread only
    std::atomic<bool> FAbort = false;
    std::atomic<int> FHeld = 0;
    // Last, so that their threads have ended before anything they use goes.
    QThreadPool FWriter;
    QThreadPool FSenders;
};

} // namespace vmc
