// One SMTP delivery and one POP3 log-in over libcurl. Both block until done, so they run on the mail
// worker thread only; both give up after the time-outs or as soon as abort is set.
#pragma once

#include "vmc_mailformat.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace vmc {

struct TMailTimeouts {
    std::chrono::seconds Connect{30};  // the network connection alone, before the server says anything
    std::chrono::seconds Response{60}; // waiting for one answer of the server, its greeting included
    std::chrono::seconds LowSpeed{60}; // no progress at all for this long
    std::chrono::seconds Total{300};   // the whole dialogue
    std::chrono::seconds Quit{3};      // the answer to the farewell, once the work is done
};

// The result of one dialogue with a server: nothing when it went well, else the error text, made of
// curl's text and the server's last error line.
using TMailResult = std::optional<std::string>;

// host may be "host:port"; the standard port otherwise.
TMailResult SendSmtp(const std::string& host, const TOutgoingMail& mail, const TMailTimeouts& timeouts,
                     const std::atomic<bool>& abort);

// Logs in and quits again.
TMailResult Pop3LogIn(const std::string& host, const std::string& user, const std::string& password,
                      const TMailTimeouts& timeouts, const std::atomic<bool>& abort);

} // namespace vmc
