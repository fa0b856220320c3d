// One SMTP delivery and one POP3 log-in over libcurl, held by the mail helper program so that neither
// libcurl nor a TLS library is ever loaded into the scheduler. Both block until done and give up after the
// time-outs or as soon as abort is set.
#pragma once

#include "vmc_maildialogue.h"

#include <atomic>
#include <string>

namespace vmc {

// The host as curl is given it: with the port the encryption implies when none is written.
std::string HostWithPort(const std::string& host, int defaultPort);

TMailResult SendSmtp(const TMailConnection& server, const TOutgoingMail& mail, const TMailTimeouts& timeouts,
                     const std::atomic<bool>& abort);

// Logs in and quits again.
TMailResult Pop3LogIn(const TMailConnection& server, const TMailTimeouts& timeouts,
                      const std::atomic<bool>& abort);

} // namespace vmc
