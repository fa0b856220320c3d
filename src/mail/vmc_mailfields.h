// Mails as a row of fields, as the outbox keeps them in files and the mail helper takes them on its
// standard input. Each field is its length in decimal, a line feed, its bytes and a line feed, so any
// byte may be in it; a text of its own comes first and names what follows.
#pragma once

#include "vmc_mailformat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

class TFieldWriter {
public:
    explicit TFieldWriter(std::string_view magic) : FText(magic) {}
    void Add(std::string_view field);
    void Add(const std::vector<std::string>& fields);
    void Add(int64_t number) { Add(std::to_string(number)); }
    // Everything but the header's dates: envelope, header lines, body and attachments.
    void Add(const TOutgoingMail& mail);
    std::string& Text() { return FText; }

private:
    std::string FText;
};

// Throws std::runtime_error "Die Datei ist beschädigt." (or the given damage text) on anything not
// written by the writer.
class TFieldReader {
public:
    TFieldReader(std::string_view text, std::string_view magic,
                 std::string damage = "Die Datei ist beschädigt.");
    std::string Next();
    int64_t NextNumber();
    // A count of entries of fieldsEach fields. Every field takes at least three bytes ("0", its line feed
    // and the one after its bytes), so a count the rest of the text cannot hold is damage; honoured, a
    // few bytes could ask for gigabytes.
    size_t NextCount(size_t fieldsEach);
    std::vector<std::string> NextList();
    TOutgoingMail NextMail();
    // Damage unless every field has been read.
    void ExpectEnd() const;

private:
    [[noreturn]] void Damaged() const;
    std::string_view FText;
    std::string FDamage;
};

} // namespace vmc
