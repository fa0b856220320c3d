// The mail's travel form: encoded header words, attachment names, the address check.
#include "vmc_mailformat.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace vmc::test {
namespace {

struct TTextCase {
    const char* Name;
    std::string Input;
    std::string Expected;
};

// Names the case in test output instead of its bytes.
void PrintTo(const TTextCase& c, std::ostream* os) {
    *os << c.Name;
}

class HeaderText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(HeaderText, IsEncodedOnlyWhereNeeded) {
    EXPECT_EQ(EncodeHeaderText(GetParam().Input), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderText,
    ::testing::Values(TTextCase{"Plain", "Sicherung erfolgreich", "Sicherung erfolgreich"},
                      TTextCase{"Empty", "", ""}, TTextCase{"Umlauts", "Größe", "=?UTF-8?B?R3LDtsOfZQ==?="},
                      TTextCase{"LineBreak", "a\r\nBcc: x", "=?UTF-8?B?YQ0KQmNjOiB4?="}),
    [](const ::testing::TestParamInfo<TTextCase>& row) { return row.param.Name; });

TEST(HeaderTextLong, IsFoldedIntoShortWordsThatKeepEveryCharacterWhole) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Prüfung€ ";
    const std::string encoded = EncodeHeaderText(text);
    std::string decoded;
    size_t start = 0;
    while (start <= encoded.size()) {
        const size_t end = std::min(encoded.find("\r\n ", start), encoded.size());
        const std::string word = encoded.substr(start, end - start);
        ASSERT_LE(word.size(), 75U);
        ASSERT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(word.substr(10, word.size() - 12)));
        // Each word on its own is whole UTF-8: no character is cut between two words.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
        decoded += bytes.toStdString();
        start = end + 3;
    }
    EXPECT_EQ(decoded, text);
}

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
    EXPECT_EQ(EnvelopeAddress("Jörg <j@example.org"), "Jörg <j@example.org");
}

TEST(Disposition, CarriesTheShownName) {
    EXPECT_EQ(AttachmentDisposition("backup.log"), "attachment; filename=\"backup.log\"");
    EXPECT_EQ(AttachmentDisposition("a\"b.txt"), "attachment; filename=\"a\\\"b.txt\"");
    EXPECT_EQ(
        AttachmentDisposition("Bericht ä.txt"),
        "attachment; filename=\"=?UTF-8?B?QmVyaWNodCDDpC50eHQ=?=\"; filename*=UTF-8''Bericht%20%C3%A4.txt");
}

struct TAddressCase {
    const char* Name;
    std::string Sender;
    TStringList Recipients;
    TStringList CCRecipients;
    std::optional<std::string> Expected;
};

// Names the case in test output instead of its bytes.
void PrintTo(const TAddressCase& c, std::ostream* os) {
    *os << c.Name;
}

class AddressCheck : public ::testing::TestWithParam<TAddressCase> {};

TEST_P(AddressCheck, RefusesWhatNoServerShouldSee) {
    TStatusMail mail;
    mail.Sender = GetParam().Sender;
    mail.Recipients = GetParam().Recipients;
    mail.CCRecipients = GetParam().CCRecipients;
    EXPECT_EQ(AddressError(mail), GetParam().Expected);
}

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
    [](const ::testing::TestParamInfo<TAddressCase>& row) { return row.param.Name; });

} // namespace
} // namespace vmc::test
