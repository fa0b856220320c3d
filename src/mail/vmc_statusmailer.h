// The status mail of a finished run: built from the job at once, sent later by the mail worker, so the
// caller never waits for a mail server. The job may be changed or deleted as soon as the call returns.
// A mail the server did not take waits in the outbox and is tried again with growing pauses for a day,
// with the settings as they are then; what the end of the program leaves there goes out at the next start.
// A mail refused for a reason the user can mend in the mail settings (log-in, sender, recipient,
// certificate) waits there for changed settings instead, for the same day at most.
// The mails waiting in the outbox go to the server together, the oldest first, in one dialogue, so that a
// backlog costs one connection; a few dialogues run at once, and a new mail gets one of its own when one
// is free. A mail is in memory only while it is being sent.
#pragma once

#include "vmc_eventlog.h"
#include "vmc_jobs.h"
#include "vmc_mailtransport.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vmc {

class TStatusMailer : public QObject {
    Q_OBJECT
public:
    TStatusMailer(const TJobStorage& storage, TEventLog& log, QObject* parent = nullptr);

    // The success mail when success is set, else the failure mail; nothing at all when that mail is
    // not enabled. The job's screenshot file goes with the mail and is deleted after the attempt.
    // Returns the id its attempt carries, 0 when it could not be queued, and nothing when no mail was
    // asked for.
    std::optional<uint64_t> SendStatusMail(TScheduledJob& job, bool success, const TConsoleExcerpt& console);
    // Any other mail to the settings' SMTP server, kept in the outbox the same way. Returns the id its
    // attempts carry, or 0 once the mailer has been shut down.
    uint64_t Send(TStatusMail mail, std::string progressText);
    // The mails left in the outbox by an earlier run of the program, and those whose sender ended while
    // sending them. Only the copy of the program that holds the one-copy lock sends them; a mail held
    // for changed settings gets one attempt too, since the settings may have been changed meanwhile.
    void SendLeftovers();
    // The mail settings were changed, or a test mail went through: the held mails are tried again.
    void SendHeldAgain();
    // Queues the outbox's mails whose next attempt is due by the clock; a timer calls it twice a minute.
    void RetryDue();

    // Time-outs for the mails queued from now on.
    void SetTimeouts(const TMailTimeouts& timeouts) { FTimeouts = timeouts; }

    // Mails queued whose attempt has not yet been reported.
    int Pending() const;
    // The mails handed to dialogues now, and the mails whose whole text is in memory.
    int Sending() const { return static_cast<int>(FSending.size()); }
    int InMemory() const { return FTransport.Held(); }

    // The end of the program: the queued mails may go out for at most grace, the rest stays in the outbox
    // for the next start. Every entry of the attempts made is in the event log when this returns.
    void Shutdown(std::chrono::milliseconds grace);

signals:
    // An attempt is over and its log entries are written; at the end of the program also for each mail
    // that stays in the outbox without one.
    void MailFinished(vmc::TMailAttempt attempt);

private:
    // An outbox file waiting for a free attempt.
    struct TWaiting {
        uint64_t Id = 0;
        std::string ProgressText; // a new mail's; empty for one tried before
        std::string Subject;      // a new mail's
    };

    void MailKept(const TMailAttempt& attempt);
    void AttemptFinished(const TMailAttempt& attempt);
    void Reschedule(const TMailAttempt& attempt);
    void Hold(const TMailAttempt& attempt);
    void GiveUp(const std::string& file, const std::string& subject);
    void ReportNonFiles();
    void Wait(const std::string& file, TWaiting waiting);
    void SendWaiting();
    void DialogueOver();
    bool Known(const std::string& file) const;
    void StayForNextStart(const std::string& subject);
    TMailOrder NewOrder();

    const TJobStorage& FStorage;
    TEventLog& FLog;
    TMailTimeouts FTimeouts;
    uint64_t FLastId = 0;
    bool FEnding = false;
    std::map<uint64_t, std::string> FPreparing; // new mail -> its progress text, until it is in the outbox
    std::map<std::string, TWaiting> FWaiting;   // outbox file -> ...; the names sort by age
    std::map<uint64_t, std::string> FSending;   // attempt -> outbox file
    int FDialogues = 0;                         // dialogues under way
    std::map<std::string, TDateTime> FRetries;  // outbox file -> when it is tried next
    std::map<std::string, TMailAttempt> FHeld;  // outbox file -> its last attempt, until settings change
    QTimer FRetryTimer;
    TMailTransport FTransport;
};

} // namespace vmc
