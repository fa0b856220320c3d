// The status mail in the form it travels in: envelope, header lines with non-ASCII words as RFC 2047
// encoded words, the body text and the attachments' contents.
#pragma once

#include "vmc_datetime.h"
#include "vmc_statusmail.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

struct TLoadedAttachment {
    std::string ShownName;
    std::string Data;
};

struct TOutgoingMail {
    std::string From;                 // envelope sender
    TStringList To;                   // envelope recipients: the recipients, then the copies
    std::vector<std::string> Headers; // header lines without their line end
    std::string Body;                 // UTF-8 text, every line ended by CR LF
    std::vector<TLoadedAttachment> Attachments;
};

// The text as it is when it is printable ASCII, else as encoded words (folded, each at most 75 characters).
std::string EncodeHeaderText(std::string_view text);
// "Name <address>" with the name encoded where it needs it; a bare address stays as it is.
std::string EncodeAddress(std::string_view address);
// The address the server is given in the envelope: what stands between "<" and ">" in "Name <address>",
// else the text as written.
std::string EnvelopeAddress(std::string_view address);
// The Content-Disposition header value of an attachment shown under this name.
std::string AttachmentDisposition(std::string_view shownName);
// RFC 5322 date text of a local time, with the zone offset in force at that time.
std::string MailDateText(TDateTime localTime);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool IsUtf8(std::string_view bytes);
// A new Message-ID header value, "<random@domain>", with the domain of the sender's address where it
// has a usable one.
std::string NewMessageId(std::string_view senderAddress);

// Why the mail cannot be sent to its addresses, checked before any connection is made: servers differ
// in whether they take an empty address, the outcome must not. An address with a line break or another
// control character would smuggle commands into the dialogue with the server.
std::optional<std::string> AddressError(const TStatusMail& mail);

// The same check for a mail in its travel form, as one read back from a file: the envelope's sender and
// recipients.
std::optional<std::string> EnvelopeError(const TOutgoingMail& mail);

TOutgoingMail BuildOutgoingMail(const TStatusMail& mail, std::vector<TLoadedAttachment> attachments,
                                TDateTime date);

} // namespace vmc
