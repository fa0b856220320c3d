/*
 * Turns mails, lists and numbers into length-prefixed text and back. TFieldWriter appends to one
 * string, while TFieldReader cuts fields off the front of a view, so the two mail methods must
 * handle the same fields in the same order. Lists and attachments are preceded by their count,
 * itself an ordinary field. Input the reader rejects ends in Damaged, which throws.
 */
#include "vmc_mailfields.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace vmc {
namespace {

// More recipients, header lines or attachments than this come from no mail the program wrote.
constexpr int64_t MaxEntries = 100000;

} // namespace

void TFieldWriter::Add(std::string_view field) {
    FText += std::to_string(field.size());
    FText += '\n';
    FText += field;
    FText += '\n';
}

void TFieldWriter::Add(const std::vector<std::string>& fields) {
    Add(static_cast<int64_t>(fields.size()));
    for (const std::string& field : fields)
        Add(field);
}

void TFieldWriter::Add(const TOutgoingMail& mail) {
    Add(mail.From);
    Add(mail.To);
    Add(mail.Headers);
    Add(mail.Body);
    Add(static_cast<int64_t>(mail.Attachments.size()));
    for (const TLoadedAttachment& attachment : mail.Attachments) {
        Add(attachment.ShownName);
        Add(attachment.Data);
    }
}

// Only a view of the text is kept, so the caller's text must outlive the reader.
TFieldReader::TFieldReader(std::string_view text, std::string_view magic, std::string damage)
    : FText(text), FDamage(std::move(damage)) {
    if (!FText.starts_with(magic))
        Damaged();
    FText.remove_prefix(magic.size());
}

std::string TFieldReader::Next() {
    const size_t end = FText.find('\n');
    size_t size = 0;
    // For the 8 bytes "5", line feed, "hello", line feed, end is 1 and 8 - 1 - 2 leaves room for
    // exactly 5. The test against end + 2 comes first because the unsigned subtraction would
    // otherwise wrap round.
    if (end == std::string_view::npos ||
        std::from_chars(FText.data(), FText.data() + end, size).ptr != FText.data() + end ||
        FText.size() < end + 2 || size > FText.size() - end - 2 || FText[end + 1 + size] != '\n')
        Damaged();
    std::string field(FText.substr(end + 1, size));
    FText.remove_prefix(end + 2 + size);
    return field;
}

int64_t TFieldReader::NextNumber() {
    const std::string text = Next();
    int64_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ptr != text.data() + text.size())
        Damaged();
    return value;
}

size_t TFieldReader::NextCount(size_t fieldsEach) {
    const int64_t count = NextNumber();
    // The count's own field is already cut off here: with 12 bytes left and two fields each, 12 /
    // 6 allows at most two entries.
    if (count < 0 || static_cast<uint64_t>(count) > FText.size() / (3 * fieldsEach) || count > MaxEntries)
        Damaged();
    return static_cast<size_t>(count);
}

std::vector<std::string> TFieldReader::NextList() {
    std::vector<std::string> fields(NextCount(1));
    for (std::string& field : fields)
        field = Next();
    return fields;
}

TOutgoingMail TFieldReader::NextMail() {
    TOutgoingMail mail;
    mail.From = Next();
    mail.To = NextList();
    mail.Headers = NextList();
    mail.Body = Next();
    for (size_t count = NextCount(2); count > 0; --count) {
        std::string name = Next();
        mail.Attachments.push_back({std::move(name), Next()});
    }
    return mail;
}

void TFieldReader::ExpectEnd() const {
    if (!FText.empty())
        Damaged();
}

void TFieldReader::Damaged() const {
    throw std::runtime_error(FDamage);
}

} // namespace vmc
