// SMTP deliveries and the POP3 log-in over libcurl, held by the mail helper program so that neither
// libcurl nor a TLS library is ever loaded into the scheduler. Both block until done and give up after the
// time-outs or as soon as abort is set.
#pragma once

#include "vmc_maildialogue.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace vmc {

// The host as curl is given it: with the port the encryption implies when none is written.
std::string HostWithPort(const std::string& host, int defaultPort);

// Sends the mails next gives, one after the other, over one connection as long as the server keeps it,
// until next gives none; answer gets each mail's result and returns false when it cannot be passed on.
// The connection, its TLS handshake included, has the connect time-out each time it is made; each mail
// has the time-out of a whole dialogue. The dialogue ends after a mail the server did not refuse by
// itself (no connection, a log-in refused, a time-out) and at the abort.
void SendSmtpMails(const TMailConnection& server, const TMailTimeouts& timeouts,
                   const std::atomic<bool>& abort, const std::function<std::optional<TOutgoingMail>()>& next,
                   const std::function<bool(const TMailAnswer&)>& answer);

// Logs in and quits again.
TMailResult Pop3LogIn(const TMailConnection& server, const TMailTimeouts& timeouts,
                      const std::atomic<bool>& abort);

} // namespace vmc
