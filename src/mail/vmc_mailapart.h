// The dialogues with the mail servers run in the mail helper program, started once per dialogue: the
// scheduler, which runs for months, never loads libcurl or a TLS library, and a fault in them ends a
// helper, not the scheduler. The calls block until the helper answers, so they run on mail worker threads
// only; abort ends the helper at once.
#pragma once

#include "vmc_maildialogue.h"

#include <atomic>
#include <memory>
#include <string>

namespace vmc {

// The helper comes with the program: beside the running program file, or for an installed program in
// the libexec folder beside its bin folder. Empty when it is in neither place.
std::string MailHelperPath();
// Tests point at the helper of the build; an empty path restores the search.
void SetMailHelperForTests(std::string path);

class THelperRun;

// One SMTP dialogue in one start of the helper: the mails go out one after the other over one
// connection, so that a backlog costs one connection and one TLS handshake, and each gets its own answer.
// A mail the server refuses by itself ends nothing; any other failure (no connection, a log-in refused,
// a time-out, a helper that fails) and the abort end the dialogue. The helper is started at once; the
// time-outs hold for each mail.
class TSmtpApart {
public:
    TSmtpApart(const TMailConnection& server, const TMailTimeouts& timeouts, const std::atomic<bool>& abort);
    // Lets the helper say goodbye to the server and waits for its end.
    ~TSmtpApart();
    TSmtpApart(const TSmtpApart&) = delete;
    TSmtpApart& operator=(const TSmtpApart&) = delete;

    // The server's answer to the mail; once the dialogue is over, why, without sending it.
    TMailResult Send(const TOutgoingMail& mail);
    // Why the dialogue is over; nothing while it goes on.
    const TMailResult& Ended() const { return FEnded; }

private:
    std::unique_ptr<THelperRun> FHelper;
    TMailTimeouts FTimeouts;
    TMailResult FEnded;
};

// One mail in a dialogue of its own.
TMailResult SendSmtpApart(const TMailConnection& server, const TOutgoingMail& mail,
                          const TMailTimeouts& timeouts, const std::atomic<bool>& abort);
// Logs in and quits again.
TMailResult Pop3LogInApart(const TMailConnection& server, const TMailTimeouts& timeouts,
                           const std::atomic<bool>& abort);

} // namespace vmc
