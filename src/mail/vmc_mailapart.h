// The dialogues with the mail servers run in the mail helper program, started once per dialogue: the
// scheduler, which runs for months, never loads libcurl or a TLS library, and a fault in them ends a
// helper, not the scheduler. The calls block until the helper answers, so they run on mail worker threads
// only; abort ends the helper at once.
#pragma once

#include "vmc_maildialogue.h"

#include <atomic>
#include <string>

namespace vmc {

// The helper comes with the program: beside the running program file, or for an installed program in
// the libexec folder beside its bin folder. Empty when it is in neither place.
std::string MailHelperPath();
// Tests point at the helper of the build; an empty path restores the search.
void SetMailHelperForTests(std::string path);

TMailResult SendSmtpApart(const TMailConnection& server, const TOutgoingMail& mail,
                          const TMailTimeouts& timeouts, const std::atomic<bool>& abort);
// Logs in and quits again.
TMailResult Pop3LogInApart(const TMailConnection& server, const TMailTimeouts& timeouts,
                           const std::atomic<bool>& abort);

} // namespace vmc
