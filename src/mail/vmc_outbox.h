// The outbox: every mail the server has not taken yet is kept as a file in a folder of the data folder,
// so neither a server that is down nor the end of the program loses it. Files are written atomically and
// readable by the owner only, since a mail may carry what the job's programs printed.
#pragma once

#include "vmc_datetime.h"
#include "vmc_mailformat.h"

#include <optional>
#include <string>
#include <vector>

namespace vmc {

struct TOutboxMail {
    TDateTime Queued = 0; // the first attempt; retries end a day later
    std::string Subject;  // names the mail in the log
    TOutgoingMail Mail;
};

// <data folder>/<program name>.outbox
std::string OutboxFolder();

// Creates the folder (owner only) when needed; returns the new file's path. Throws std::system_error.
std::string StoreInOutbox(const std::string& folder, const TOutboxMail& mail);
// Throws std::system_error when the file cannot be read and std::runtime_error when it is damaged.
TOutboxMail LoadFromOutbox(const std::string& path);
// The mails of the folder waiting for an attempt, oldest first. Symbolic links are no mails.
std::vector<std::string> OutboxFiles(const std::string& folder);

// An entry of the folder named like a mail that is no file: a folder, a named pipe, a socket or a device.
struct TNonFileEntry {
    std::string Path;
    std::string Kind;       // "ein Ordner", "eine benannte Pipe (FIFO)", ...
    std::string SetAsideAs; // its new path; empty when it could not be renamed
    std::string Error;      // why not
};
// Renames each such entry to "….defekt", as a damaged mail is set aside, so that it is neither taken for a
// mail nor reported again at the next start; one that cannot be renamed stays and is ignored. Never opens
// them: opening a named pipe waits for a writer. Symbolic links are left alone, they are no mails either.
std::vector<TNonFileEntry> SetAsideNonFiles(const std::string& folder);

// A mail is sent by one sender only: it takes the file by renaming it into the sending state, under a
// name with its process id, so no other sender, in this process or another, can read it meanwhile.
// Returns the claimed path, or nothing when another sender took the mail first or it is gone. Renamed
// back to its path, the mail waits again.
std::optional<std::string> ClaimOutboxFile(const std::string& path);
// Gives back the mails claimed by processes that ended without giving them back (a crash, a kill).
void ReleaseAbandonedClaims(const std::string& folder);

// When a mail first tried at queued and not taken by now is tried again: 1, 6, 21 and 81 minutes after
// the first attempt (pauses of 1, 5, 15 and 60 minutes), then every hour; nothing once a day is over.
std::optional<TDateTime> NextAttempt(TDateTime queued, TDateTime now);

} // namespace vmc
