#include "vmc_outbox.h"

#include "vmc_atomicfile.h"
#include "vmc_paths.h"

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
constexpr int64_t MinuteMs = 60'000;
constexpr int64_t RetryOffsetsMin[] = {1, 6, 21, 81};
constexpr int64_t HourlyAfterMin = 81;
constexpr int64_t GiveUpAfterMin = 24 * 60;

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
            FText.size() - end - 1 < size + 1 || FText[end + 1 + size] != '\n')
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
    std::vector<std::string> NextList() {
        std::vector<std::string> fields(static_cast<size_t>(std::max<int64_t>(0, NextNumber())));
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
    const std::string text = ReadWholeFile(path);
    TFieldReader in(text);
    TOutboxMail mail;
    mail.Queued = FromMSecs(in.NextNumber());
    mail.Subject = in.Next();
    mail.Mail.From = in.Next();
    mail.Mail.To = in.NextList();
    mail.Mail.Headers = in.NextList();
    mail.Mail.Body = in.Next();
    for (int64_t count = in.NextNumber(); count > 0; --count) {
        std::string name = in.Next();
        mail.Mail.Attachments.push_back({std::move(name), in.Next()});
    }
    if (!in.AtEnd())
        throw std::runtime_error("Die Datei ist beschädigt.");
    return mail;
}

std::vector<std::string> OutboxFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.path().extension() == Extension)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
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
