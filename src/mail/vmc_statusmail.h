// The status mail of a run as a plain value: who sends it to whom, its subject, its body lines and the
// files it carries. Building it reads no file and touches no network, so it is cheap on the
// user-interface thread and the job may go away once it is built.
#pragma once

#include "vmc_jobs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vmc {

struct TMailAttachment {
    std::string Path;
    std::string ShownName; // the file name the receiver sees
};

struct TStatusMail {
    std::string Sender;
    TStringList Recipients;   // may hold empty addresses: sending refuses them
    TStringList CCRecipients; // likewise
    std::string Subject;
    TStringList BodyLines;
    std::vector<TMailAttachment> Attachments; // missing files are skipped when the mail is sent
    std::string ScreenShotFile;               // deleted once the send has been attempted
};

// The pieces between ";" as written: an empty piece between two separators or before a leading one is
// an empty address; a separator at the very end adds nothing.
TStringList SplitAddresses(const std::string& list);
// A mail from the job mail's sender to its recipients, with nothing in it yet.
TStatusMail AddressedAs(const TJobMail& mail);

// The console lines a status mail carries: every line of a short output; of a long one the first and the
// last lines and how many were left out between them. A mail with millions of lines reaches nobody, and
// the log file keeps every line.
struct TConsoleExcerpt {
    TStringList Head;
    size_t LeftOut = 0;
    TStringList Tail;
};

TConsoleExcerpt MailExcerpt(const TConsoleLines& lines);

// The success mail when success is set, else the failure mail; nothing when that mail is not enabled.
// outcome is the run's FExitCode and chooses the failure mail's status line.
std::optional<TStatusMail> ComposeStatusMail(const TScheduledJob& job, bool success, int32_t outcome,
                                             const TConsoleExcerpt& console);

} // namespace vmc
