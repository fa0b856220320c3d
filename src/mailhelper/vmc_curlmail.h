// One SMTP delivery and one POP3 log-in over libcurl. Both block until done, so they run on the mail
// worker thread only; both give up after the time-outs or as soon as abort is set.
#pragma once

#include "vmc_jobs.h"
#include "vmc_mailformat.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace vmc {

struct TMailTimeouts {
    std::chrono::seconds Connect{30}; // the network connection and its TLS handshake, nothing the server says
    std::chrono::seconds Response{60}; // waiting for one answer of the server, its greeting included
    std::chrono::seconds LowSpeed{60}; // no progress at all for this long
    std::chrono::seconds Total{300};   // the whole dialogue
    std::chrono::seconds Quit{3};      // the answer to the farewell, once the work is done
};

// One server and how to talk to it.
struct TMailConnection {
    std::string Host; // "host:port", or "host" for the port the encryption implies
    TMailEncryption Encryption = meNone;
    std::string User; // no log-in when empty (SMTP)
    std::string Password;
    std::string CaFile; // the authorities trusted for the server's certificate; the system's when empty

    // The plain password is overwritten before its memory is given back.
    ~TMailConnection() { std::fill(Password.begin(), Password.end(), '\0'); }
};

struct TMailError {
    std::string Text;       // why, in German, and the server's last error line
    bool Permanent = false; // the server refused for good (a 5xx reply): trying again cannot help
    // Refused for a reason the user can mend in the mail settings: the log-in, the sender or a recipient,
    // the server's certificate, the encryption. Trying again helps once the settings change.
    bool Fixable = false;
};

// The result of one dialogue with a server: nothing when it went well.
using TMailResult = std::optional<TMailError>;

// The host as curl is given it: with the port the encryption implies when none is written.
std::string HostWithPort(const std::string& host, int defaultPort);

TMailResult SendSmtp(const TMailConnection& server, const TOutgoingMail& mail, const TMailTimeouts& timeouts,
                     const std::atomic<bool>& abort);

// Logs in and quits again.
TMailResult Pop3LogIn(const TMailConnection& server, const TMailTimeouts& timeouts,
                      const std::atomic<bool>& abort);

} // namespace vmc
