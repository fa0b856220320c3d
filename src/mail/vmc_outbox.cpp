#include "vmc_outbox.h"

#include "vmc_atomicfile.h"
#include "vmc_paths.h"

#include <signal.h>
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
// More recipients, header lines or attachments than this come from no mail the program wrote.
constexpr int64_t MaxEntries = 100000;

// Each field is its length in decimal, a line feed, its bytes and a line feed, so any byte may be in it.
class TFieldWriter {
public:
    void Add(std::string_view field) {
        FText += std::to_string(field.size());
        FText += '\n';
        FText += field;
        FText += '\n';
    }
    void Add(const std::vector<std::string>& fields) {
        Add(std::to_string(fields.size()));
        for (const std::string& field : fields)
            Add(field);
    }
    const std::string& Text() const { return FText; }

private:
    std::string FText{Magic};
};

class TFieldReader {
public:
    explicit TFieldReader(std::string_view text) : FText(text) {
        if (!FText.starts_with(Magic))
            Damaged();
        FText.remove_prefix(Magic.size());
    }
    std::string Next() {
        const size_t end = FText.find('\n');
        size_t size = 0;
        if (end == std::string_view::npos ||
            std::from_chars(FText.data(), FText.data() + end, size).ptr != FText.data() + end ||
            FText.size() < end + 2 || size > FText.size() - end - 2 || FText[end + 1 + size] != '\n')
            Damaged();
        std::string field(FText.substr(end + 1, size));
        FText.remove_prefix(end + 2 + size);
        return field;
    }
    int64_t NextNumber() {
        const std::string text = Next();
        int64_t value = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), value).ptr != text.data() + text.size())
            Damaged();
        return value;
    }
    // A count of entries of fieldsEach fields. Every field takes at least three bytes ("0", its line feed
    // and the one after its bytes), so a count the rest of the file cannot hold is damage; honoured, a
    // few bytes could ask for gigabytes.
    size_t NextCount(size_t fieldsEach) {
        const int64_t count = NextNumber();
        if (count < 0 || static_cast<uint64_t>(count) > FText.size() / (3 * fieldsEach) || count > MaxEntries)
            Damaged();
        return static_cast<size_t>(count);
    }
    std::vector<std::string> NextList() {
        std::vector<std::string> fields(NextCount(1));
        for (std::string& field : fields)
            field = Next();
        return fields;
    }
    bool AtEnd() const { return FText.empty(); }

private:
    [[noreturn]] static void Damaged() { throw std::runtime_error("Die Datei ist beschädigt."); }
    std::string_view FText;
};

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

} // namespace

std::string OutboxFolder() {
    return DataFilePath(".outbox");
}

std::string StoreInOutbox(const std::string& folder, const TOutboxMail& mail) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), folder);
    TFieldWriter out;
    out.Add(std::to_string(ToMSecs(mail.Queued)));
    out.Add(mail.Subject);
    out.Add(mail.Mail.From);
    out.Add(mail.Mail.To);
    out.Add(mail.Mail.Headers);
    out.Add(mail.Mail.Body);
    out.Add(std::to_string(mail.Mail.Attachments.size()));
    for (const TLoadedAttachment& attachment : mail.Mail.Attachments) {
        out.Add(attachment.ShownName);
        out.Add(attachment.Data);
    }
    const std::string path = NewFileName(folder, mail.Queued);
    WriteFileAtomically(path, out.Text());
    return path;
}

TOutboxMail LoadFromOutbox(const std::string& path) {
    // A link planted in the folder must not make the program mail out a file it points to.
    const std::string text = ReadWholeFile(path, TLinks::Refuse);
    TFieldReader in(text);
    TOutboxMail mail;
    mail.Queued = FromMSecs(in.NextNumber());
    mail.Subject = in.Next();
    mail.Mail.From = in.Next();
    mail.Mail.To = in.NextList();
    mail.Mail.Headers = in.NextList();
    mail.Mail.Body = in.Next();
    for (size_t count = in.NextCount(2); count > 0; --count) {
        std::string name = in.Next();
        mail.Mail.Attachments.push_back({std::move(name), in.Next()});
    }
    if (!in.AtEnd())
        throw std::runtime_error("Die Datei ist beschädigt.");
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
