// The mail's travel form: encoded header words, attachment names, the address check.
#include "case_name.h"
#include "vmc_mailformat.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace vmc::test {
namespace {

// Checks the functions that turn a mail's texts into header and envelope form, without any server
// or mailer: each test passes in a value and compares the returned string, error or flag. Tables
// of named cases cover header text, the address check and the UTF-8 test, while plain tests cover
// folding, addresses and attachment names. Expected strings are written out in full, so a change
// in encoding, spacing or message wording fails here first.
struct TTextCase : TNamedCase {
    std::string Input;
    std::string Expected;
};

class HeaderText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(HeaderText, IsEncodedOnlyWhereNeeded) {
    EXPECT_EQ(EncodeHeaderText(GetParam().Input), GetParam().Expected);
}

// Plain ASCII passes unchanged and empty text stays empty. A line break forces encoding although
// all its characters are ASCII: left as it is, "Bcc: x" would start a header line of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderText,
    ::testing::Values(TTextCase{"Plain", "Sicherung erfolgreich", "Sicherung erfolgreich"},
                      TTextCase{"Empty", "", ""}, TTextCase{"Umlauts", "Größe", "=?UTF-8?B?R3LDtsOfZQ==?="},
                      TTextCase{"LineBreak", "a\r\nBcc: x", "=?UTF-8?B?YQ0KQmNjOiB4?="}),
    TCaseName());

TEST(HeaderTextLong, IsFoldedIntoShortWordsThatKeepEveryCharacterWhole) {
    std::string text;
    // Each round adds 12 bytes, with a two-byte and a three-byte character among them, so 480
    // bytes have to be spread over many words and cuts are likely to fall near such a character.
    for (int i = 0; i < 40; ++i)
        text += "Prüfung€ ";
    const std::string encoded = EncodeHeaderText(text);
    std::string decoded;
    size_t start = 0;
    // Without a further separator, end is the text's size and start moves past it, which ends the
    // loop. A separator at the very end would give one more, empty word and fail the check of the
    // form.
    while (start <= encoded.size()) {
        const size_t end = std::min(encoded.find("\r\n ", start), encoded.size());
        const std::string word = encoded.substr(start, end - start);
        // 75 characters is the limit for one encoded word in a mail header.
        ASSERT_LE(word.size(), 75U);
        ASSERT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        // The prefix has 10 characters and the suffix 2, so 12 are taken off the length.
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(word.substr(10, word.size() - 12)));
        // Each word on its own is whole UTF-8: no character is cut between two words.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
        decoded += bytes.toStdString();
        start = end + 3;
    }
    // Mail programs drop the white space between neighbouring encoded words, so the parts joined
    // directly must give the text with its own spaces.
    EXPECT_EQ(decoded, text);
}

// The address itself is never encoded, as servers and mail programs must be able to read it. Two
// spaces before the bracket shrink to one once the name is encoded.
TEST(Address, OnlyTheNameIsEncoded) {
    EXPECT_EQ(EncodeAddress("admin@example.org"), "admin@example.org");
    EXPECT_EQ(EncodeAddress("<admin@example.org>"), "<admin@example.org>");
    EXPECT_EQ(EncodeAddress("Admin <admin@example.org>"), "Admin <admin@example.org>");
    EXPECT_EQ(EncodeAddress("Jörg  <j@example.org>"), "=?UTF-8?B?SsO2cmc=?= <j@example.org>");
}

TEST(Address, EnvelopeTakesTheAddressBetweenTheBrackets) {
    EXPECT_EQ(EnvelopeAddress("admin@example.org"), "admin@example.org");
    EXPECT_EQ(EnvelopeAddress("Jörg <j@example.org>"), "j@example.org");
    EXPECT_EQ(EnvelopeAddress("<j@example.org>"), "j@example.org");
    // Without a closing bracket nothing is cut out and the whole text is returned.
    EXPECT_EQ(EnvelopeAddress("Jörg <j@example.org"), "Jörg <j@example.org");
}

TEST(Disposition, CarriesTheShownName) {
    EXPECT_EQ(AttachmentDisposition("backup.log"), "attachment; filename=\"backup.log\"");
    EXPECT_EQ(AttachmentDisposition("a\"b.txt"), "attachment; filename=\"a\\\"b.txt\"");
    // The name is given twice: as an encoded word for programs that read only filename, and
    // percent-encoded in filename*, where the space becomes %20 and "ä" its two bytes %C3%A4.
    EXPECT_EQ(
        AttachmentDisposition("Bericht ä.txt"),
        "attachment; filename=\"=?UTF-8?B?QmVyaWNodCDDpC50eHQ=?=\"; filename*=UTF-8''Bericht%20%C3%A4.txt");
}

struct TAddressCase : TNamedCase {
    std::string Sender;
    TStringList Recipients;
    TStringList CCRecipients;
    // No value means the addresses are accepted; otherwise it is the exact error text.
    std::optional<std::string> Expected;
};

class AddressCheck : public ::testing::TestWithParam<TAddressCase> {};

TEST_P(AddressCheck, RefusesWhatNoServerShouldSee) {
    TStatusMail mail;
    mail.Sender = GetParam().Sender;
    mail.Recipients = GetParam().Recipients;
    mail.CCRecipients = GetParam().CCRecipients;
    EXPECT_EQ(AddressError(mail), GetParam().Expected);
}

// Copies alone are enough; only two empty lists count as no recipient. An empty entry is refused
// wherever it stands. Control characters are refused because a line break would end the SMTP
// command and turn the rest, such as DATA, into a command of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressCheck,
    ::testing::Values(
        TAddressCase{"Fine", "s@x.de", {"a@x.de", "b@x.de"}, {"c@x.de"}, std::nullopt},
        TAddressCase{"OnlyCopies", "s@x.de", {}, {"c@x.de"}, std::nullopt},
        TAddressCase{"NoRecipient", "s@x.de", {}, {}, "Keine Empfängeradresse angegeben."},
        TAddressCase{
            "EmptyRecipient", "s@x.de", {"a@x.de", "", "b@x.de"}, {}, "Leere Adresse in der Empfängerliste."},
        TAddressCase{"EmptyCopy", "s@x.de", {"a@x.de"}, {"", "c@x.de"}, "Leere Adresse in der Kopieliste."},
        TAddressCase{"BrokenRecipient",
                     "s@x.de",
                     {"a@x.de>\r\nDATA"},
                     {},
                     "Adresse mit Steuerzeichen in der Empfängerliste."},
        TAddressCase{"BrokenSender", "s@x.de\nRSET", {"a@x.de"}, {}, "Absenderadresse mit Steuerzeichen."}),
    TCaseName());

struct TUtf8Case : TNamedCase {
    std::string Bytes;
    bool Valid;
};

class Utf8Check : public ::testing::TestWithParam<TUtf8Case> {};

// Only what a mail program decodes as UTF-8 without a replacement character is labelled so.
TEST_P(Utf8Check, TellsTextFromOtherBytes) {
    EXPECT_EQ(IsUtf8(GetParam().Bytes), GetParam().Valid);
}

// The refused sequences break different rules: "/" written in two or three bytes instead of one,
// U+D800 as half of a surrogate pair, U+110000 just above the last code point U+10FFFF, a
// character cut after two of its three bytes, and a continuation byte with no lead byte.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Check,
                         ::testing::Values(TUtf8Case{"Ascii", "Zeile 1\r\n", true},
                                           TUtf8Case{"Umlauts", "Größe €", true},
                                           TUtf8Case{"FourBytes", "\xF0\x9F\x98\x80", true},
                                           TUtf8Case{"Latin1",
                                                     "Gr\xF6\xDF"
                                                     "e",
                                                     false},
                                           TUtf8Case{"Overlong", "\xC0\xAF", false},
                                           TUtf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false},
                                           TUtf8Case{"Surrogate", "\xED\xA0\x80", false},
                                           TUtf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", false},
                                           TUtf8Case{"CutAtTheEnd", "ab\xE2\x82", false},
                                           TUtf8Case{"LoneContinuation", "a\x80", false}),
                         TCaseName());

} // namespace
} // namespace vmc::test
