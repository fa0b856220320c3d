/*
 * Builds the travel form of a status mail and checks addresses and UTF-8. BuildOutgoingMail draws
 * on the other functions: bare addresses go into the envelope, while the header lines get the full
 * addresses, with names and subject encoded where they are not printable ASCII. Address text
 * itself is copied unescaped, so AddressError has to pass before a mail is built; EnvelopeError
 * repeats that check on a finished mail. The functions share no state, and attachments stay
 * separate from the body.
 */
#include "vmc_mailformat.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTime>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vmc {
namespace {

// 45 bytes give 60 base64 characters, so an encoded word stays within 75 characters.
constexpr size_t EncodedWordBytes = 45;

bool IsPrintableAscii(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

bool IsPlain(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsPrintableAscii(static_cast<unsigned char>(c)); });
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// What may follow the first byte of a UTF-8 sequence. The range of the second byte keeps out overlong
// forms, surrogates and what lies beyond U+10FFFF; a length of 0 is a byte that begins no sequence.
struct TUtf8Lead {
    size_t Length = 0;
    unsigned char SecondLow = 0x80;
    unsigned char SecondHigh = 0xBF;
};

// Only the second byte's range depends on the lead. E0 80 80 fails because E0 needs at least A0
// next, and ED A0 80, a surrogate, fails because ED allows at most 9F. C0 and C1 could only begin
// overlong forms of ASCII, so they get length 0.
TUtf8Lead Utf8Lead(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// A piece of at most EncodedWordBytes bytes that does not cut a UTF-8 sequence.
size_t ChunkLength(std::string_view text) {
    if (text.size() <= EncodedWordBytes)
        return text.size();
    size_t length = EncodedWordBytes;
    // text[length] is the first byte of the next piece, so the cut moves back until that byte
    // begins a character. With 44 ASCII bytes and a two-byte "ü", text[45] is a continuation byte
    // and the piece becomes 44 bytes. Stopping at 1 keeps EncodedWords advancing even on malformed
    // text.
    while (length > 1 && IsUtf8Continuation(text[length]))
        --length;
    return length;
}

std::string EncodedWord(std::string_view bytes) {
    const QByteArray base64 = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    // The frame adds 12 characters, so a full piece of 45 bytes becomes a word of 72.
    return "=?UTF-8?B?" + base64.toStdString() + "?=";
}

std::string EncodedWords(std::string_view text, std::string_view separator) {
    std::string encoded;
    while (!text.empty()) {
        const size_t length = ChunkLength(text);
        // Readers drop white space between neighbouring encoded words, so the separator does not
        // show up in the decoded text.
        if (!encoded.empty())
            encoded += separator;
        encoded += EncodedWord(text.substr(0, length));
        text.remove_prefix(length);
    }
    return encoded;
}

std::string QuotedParameter(std::string_view value) {
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// RFC 2231 extended parameter value: UTF-8 with every byte outside the attribute characters escaped.
std::string ExtendedParameter(std::string_view value) {
    static constexpr std::string_view Safe = "!#$&+-.^_`|~";
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string result = "UTF-8''";
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // The test for u < 0x80 keeps the locale from letting isalnum accept other bytes. "ü" (C3
        // BC) becomes %C3%BC, and "%" is escaped too, as it is not in Safe.
        if ((u < 0x80 && std::isalnum(u)) || Safe.find(c) != std::string_view::npos) {
            result += c;
        } else {
            result += '%';
            result += Digits[u >> 4];
            result += Digits[u & 0x0F];
        }
    }
    return result;
}

std::string AddressList(const TStringList& addresses) {
    std::string list;
    for (const std::string& address : addresses)
        list += (list.empty() ? "" : ", ") + EncodeAddress(address);
    return list;
}

// Reports the first bad entry only; an empty list is no error here, since the callers decide
// whether one is allowed.
std::optional<std::string> ListError(const TStringList& addresses, const char* listName) {
    for (const std::string& address : addresses) {
        if (address.empty())
            return std::string("Leere Adresse in der ") + listName + ".";
        if (HasControlCharacter(address))
            return std::string("Adresse mit Steuerzeichen in der ") + listName + ".";
    }
    return std::nullopt;
}

std::string JoinLines(const TStringList& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

std::string EncodeHeaderText(std::string_view text) {
    // A line break makes the text not plain, so it ends up inside the base64 and cannot start a
    // header line of its own.
    return IsPlain(text) ? std::string(text) : EncodedWords(text, "\r\n ");
}

std::string EncodeAddress(std::string_view address) {
    // Searching from the end lets the name contain a "<" itself. Only the name is encoded; the
    // part from "<" on must stay readable to mail servers.
    const size_t open = address.rfind('<');
    if (open == std::string_view::npos || open == 0)
        return std::string(address);
    std::string_view name = address.substr(0, open);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return EncodeHeaderText(name) + " " + std::string(address.substr(open));
}

std::string EnvelopeAddress(std::string_view address) {
    const size_t open = address.rfind('<');
    // Without a "<", close takes over npos, so the one test below covers either bracket missing.
    // In "Name <abc>" open is 5 and close is 9, which gives 3 characters from position 6.
    const size_t close = open == std::string_view::npos ? open : address.find('>', open);
    if (close == std::string_view::npos)
        return std::string(address);
    return std::string(address.substr(open + 1, close - open - 1));
}

std::string AttachmentDisposition(std::string_view shownName) {
    if (IsPlain(shownName))
        return "attachment; filename=" + QuotedParameter(shownName);
    // Readers that know no RFC 2231 parameters still show the encoded-word form.
    return "attachment; filename=\"" + EncodedWords(shownName, " ") +
           "\"; filename*=" + ExtendedParameter(shownName);
}

std::string MailDateText(TDateTime localTime) {
    const TDateTimeParts p = DecodeDateTime(localTime);
    const QDateTime value(QDate(p.Date.Year, p.Date.Month, p.Date.Day),
                          QTime(p.Time.Hour, p.Time.Minute, p.Time.Second), Qt::LocalTime);
    return value.toString(Qt::RFC2822Date).toStdString();
}

bool IsUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const TUtf8Lead rule = Utf8Lead(lead);
        // The length is checked before any following byte is read, so a sequence cut off at the
        // end is refused rather than read past.
        if (rule.Length == 0 || bytes.size() - i < rule.Length)
            return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < rule.SecondLow || second > rule.SecondHigh)
            return false;
        for (size_t k = 2; k < rule.Length; ++k)
            if (!IsUtf8Continuation(bytes[i + k]))
                return false;
        i += rule.Length;
    }
    return true;
}

std::string NewMessageId(std::string_view senderAddress) {
    const size_t at = senderAddress.rfind('@');
    std::string domain =
        at == std::string_view::npos ? std::string() : std::string(senderAddress.substr(at + 1));
    // Expects the bare address, as BuildOutgoingMail passes it: a trailing ">" would make the
    // domain unusable. An address without "@" or with a non-ASCII domain gets the fallback, whose
    // ending .invalid is reserved and never resolves.
    const bool usable = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && (std::isalnum(u) || c == '.' || c == '-');
    });
    if (!usable)
        domain = "velmorcron.invalid";
    const quint64 random[2] = {QRandomGenerator::system()->generate64(),
                               QRandomGenerator::system()->generate64()};
    // Two numbers of 16 hex digits each, padded with zeros, need 32 characters and the terminating
    // null.
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random[0]),
                  static_cast<unsigned long long>(random[1]));
    return "<" + std::string(text) + "@" + domain + ">";
}

std::optional<std::string> AddressError(const TStatusMail& mail) {
    if (mail.Recipients.empty() && mail.CCRecipients.empty())
        return "Keine Empfängeradresse angegeben.";
    if (HasControlCharacter(mail.Sender))
        return "Absenderadresse mit Steuerzeichen.";
    if (auto error = ListError(mail.Recipients, "Empfängerliste"))
        return error;
    return ListError(mail.CCRecipients, "Kopieliste");
}

std::optional<std::string> EnvelopeError(const TOutgoingMail& mail) {
    if (mail.To.empty())
        return "Keine Empfängeradresse angegeben.";
    if (HasControlCharacter(mail.From))
        return "Absenderadresse mit Steuerzeichen.";
    return ListError(mail.To, "Empfängerliste");
}

TOutgoingMail BuildOutgoingMail(const TStatusMail& mail, std::vector<TLoadedAttachment> attachments,
                                TDateTime date) {
    TOutgoingMail out;
    out.From = EnvelopeAddress(mail.Sender);
    // Copies are envelope recipients like the others; only the header lines tell the two apart.
    for (const TStringList* list : {&mail.Recipients, &mail.CCRecipients})
        for (const std::string& address : *list)
            out.To.push_back(EnvelopeAddress(address));
    out.Headers.push_back("Date: " + MailDateText(date));
    out.Headers.push_back("From: " + EncodeAddress(mail.Sender));
    out.Headers.push_back("Sender: " + EncodeAddress(mail.Sender));
    // A mail with copies only passes AddressError, so either list may be empty, and its header
    // line is then left out.
    if (!mail.Recipients.empty())
        out.Headers.push_back("To: " + AddressList(mail.Recipients));
    if (!mail.CCRecipients.empty())
        out.Headers.push_back("Cc: " + AddressList(mail.CCRecipients));
    out.Headers.push_back("Subject: " + EncodeHeaderText(mail.Subject));
    // Kept in the outbox with the mail, so a receiver can tell a mail sent again from a new one.
    out.Headers.push_back("Message-ID: " + NewMessageId(out.From));
    out.Body = JoinLines(mail.BodyLines);
    out.Attachments = std::move(attachments);
    return out;
}

} // namespace vmc
