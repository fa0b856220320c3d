#include "vmc_outbox.h"

#include "vmc_atomicfile.h"
#include "vmc_mailfields.h"
#include "vmc_paths.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vmc {
namespace {

constexpr std::string_view Magic = "velmorCron outbox 1\n";
constexpr std::string_view Extension = ".mail";
constexpr std::string_view ClaimExtension = ".sending";
constexpr int64_t MinuteMs = 60'000;
constexpr int64_t RetryOffsetsMin[] = {1, 6, 21, 81};
constexpr int64_t HourlyAfterMin = 81;
constexpr int64_t GiveUpAfterMin = 24 * 60;

// Sorts by the time of the first attempt, and by the order of queuing within one moment of one process;
// the counter and the process id keep names of one moment apart.
std::string NewFileName(const std::string& folder, TDateTime queued) {
    static std::atomic<unsigned> counter = 0;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%015lld", static_cast<long long>(ToMSecs(queued)));
    char number[16];
    std::snprintf(number, sizeof number, "%010u", counter++);
    return folder + "/" + stamp + "-" + std::to_string(::getpid()) + "-" + number + std::string(Extension);
}

std::string ClaimedName(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + std::string(ClaimExtension);
}

// What an entry is, in words for the log; empty for a file or a link.
std::string NonFileKind(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
    case file_type::directory:
        return "ein Ordner";
    case file_type::fifo:
        return "eine benannte Pipe (FIFO)";
    case file_type::socket:
        return "ein Socket";
    case file_type::block:
    case file_type::character:
        return "ein Gerät";
    case file_type::regular:
    case file_type::symlink:
    case file_type::not_found:
    case file_type::none:
        return {};
    default:
        return "kein gewöhnlicher Eintrag";
    }
}

} // namespace

std::string OutboxFolder() {
    return DataFilePath(".outbox");
}

std::string StoreInOutbox(const std::string& folder, const TOutboxMail& mail) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), folder);
    TFieldWriter out(Magic);
    out.Add(ToMSecs(mail.Queued));
    out.Add(mail.Subject);
    out.Add(mail.Mail);
    const std::string path = NewFileName(folder, mail.Queued);
    WriteFileAtomically(path, out.Text());
    return path;
}

TOutboxMail LoadFromOutbox(const std::string& path) {
    // A link planted in the folder must not make the program mail out a file it points to.
    const std::string text = ReadWholeFile(path, TLinks::Refuse);
    TFieldReader in(text, Magic);
    TOutboxMail mail;
    mail.Queued = FromMSecs(in.NextNumber());
    mail.Subject = in.Next();
    mail.Mail = in.NextMail();
    in.ExpectEnd();
    // A file planted in the folder is held to the rules of a mail the program makes itself.
    if (const auto error = EnvelopeError(mail.Mail))
        throw std::runtime_error(*error);
    return mail;
}

std::vector<std::string> OutboxFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.symlink_status(error).type() == std::filesystem::file_type::regular &&
            entry.path().extension() == Extension)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<TNonFileEntry> SetAsideNonFiles(const std::string& folder) {
    std::vector<TNonFileEntry> entries;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code typeError;
        const std::string kind = NonFileKind(entry.symlink_status(typeError).type());
        if (kind.empty() || entry.path().extension() != Extension)
            continue;
        TNonFileEntry found{entry.path().string(), kind, entry.path().string() + ".defekt", {}};
        // Never over an entry of that name: it may be a mail set aside before.
        if (::renameat2(AT_FDCWD, found.Path.c_str(), AT_FDCWD, found.SetAsideAs.c_str(), RENAME_NOREPLACE) !=
            0) {
            found.Error = std::error_code(errno, std::generic_category()).message();
            found.SetAsideAs.clear();
        }
        entries.push_back(std::move(found));
    }
    return entries;
}

std::optional<std::string> ClaimOutboxFile(const std::string& path) {
    std::string claimed = ClaimedName(path);
    if (::rename(path.c_str(), claimed.c_str()) != 0)
        return std::nullopt;
    return claimed;
}

// "<mail>.mail.<process id>.sending". At the first call, claims under this process's own id count as
// abandoned too: a restart after a crash executes the program anew in the same process.
void ReleaseAbandonedClaims(const std::string& folder) {
    static std::atomic<bool> first = true;
    const bool ownToo = first.exchange(false);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string claimed = entry.path().string();
        if (!claimed.ends_with(ClaimExtension))
            continue;
        const std::string_view owned =
            std::string_view(claimed).substr(0, claimed.size() - ClaimExtension.size());
        const size_t dot = owned.rfind('.');
        long pid = 0;
        if (dot == std::string_view::npos ||
            std::from_chars(owned.data() + dot + 1, owned.data() + owned.size(), pid).ptr !=
                owned.data() + owned.size() ||
            pid <= 0 || !owned.substr(0, dot).ends_with(Extension))
            continue;
        if ((ownToo && pid == ::getpid()) ||
            (pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            ::rename(claimed.c_str(), std::string(owned.substr(0, dot)).c_str());
    }
}

std::optional<TDateTime> NextAttempt(TDateTime queued, TDateTime now) {
    const int64_t ageMs = ToMSecs(now) - ToMSecs(queued);
    int64_t offset = 0;
    for (int64_t candidate : RetryOffsetsMin)
        if (offset == 0 && candidate * MinuteMs > ageMs)
            offset = candidate;
    if (offset == 0)
        offset = HourlyAfterMin +
                 (std::max<int64_t>(0, ageMs - HourlyAfterMin * MinuteMs) / (60 * MinuteMs) + 1) * 60;
    if (offset > GiveUpAfterMin)
        return std::nullopt;
    return FromMSecs(ToMSecs(queued) + offset * MinuteMs);
}

} // namespace vmc
