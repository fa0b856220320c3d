// One dialogue with a mail server, as the mail helper program holds it: the server, its time-outs, the
// mails, and what came of each. Both ends of the helper's pipes write and read them here.
#pragma once

#include "vmc_jobs.h"
#include "vmc_mailformat.h"

#include <string.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vmc {

// Overwrites a text that held a plain password before its memory is given back.
inline void Wipe(std::string& text) {
    ::explicit_bzero(text.data(), text.size());
}

// Wipes the text however the scope ends.
struct TWipeAtEnd {
    std::string& Text;
    ~TWipeAtEnd() { Wipe(Text); }
};

struct TMailTimeouts {
    std::chrono::seconds Connect{30}; // the network connection and its TLS handshake, nothing the server says
    std::chrono::seconds Response{60}; // waiting for one answer of the server, its greeting included
    std::chrono::seconds LowSpeed{60}; // no progress at all for this long
    std::chrono::seconds Total{300};   // the whole dialogue
    std::chrono::seconds Quit{3};      // the answer to the farewell, once the work is done
};

// One server and how to talk to it.
struct TMailConnection {
    std::string Host; // "host:port", or "host" for the port the encryption implies
    TMailEncryption Encryption = meNone;
    std::string User; // no log-in when empty (SMTP)
    std::string Password;
    std::string CaFile; // the authorities trusted for the server's certificate; the system's when empty

    // The plain password is overwritten before its memory is given back.
    ~TMailConnection() { Wipe(Password); }
};

struct TMailError {
    std::string Text;       // why, in German, and the server's last error line
    bool Permanent = false; // the server refused for good (a 5xx reply): trying again cannot help
    // Refused for a reason the user can mend in the mail settings: the log-in, the sender or a recipient,
    // the server's certificate, the encryption. Trying again helps once the settings change.
    bool Fixable = false;
};

// The result of one dialogue with a server: nothing when it went well.
using TMailResult = std::optional<TMailError>;

// Why a dialogue ended early when the program is ending.
inline constexpr const char* MailAbortText = "Abgebrochen, das Programm wird beendet.";
inline constexpr const char* UnreadableMailRequest = "Der Auftrag an das Mailprogramm ist unlesbar.";

enum class TMailDialogueKind { Smtp, Pop3LogIn };

// A dialogue as the helper reads it: the server and how long to wait for it. The mails of an SMTP
// dialogue follow in requests of their own.
struct TMailDialogue {
    TMailDialogueKind Kind = TMailDialogueKind::Smtp;
    TMailConnection Server;
    TMailTimeouts Timeouts;
};

// What the helper says to one mail, or to the POP3 log-in.
struct TMailAnswer {
    TMailResult Result;
    // The helper takes the next mail: the connection holds, or the server refused this mail alone. Once
    // false the dialogue is over and the helper ends.
    bool GoesOn = false;
};

// On both of the helper's pipes a request or answer is framed as its length in decimal, a line feed and
// its bytes, so that each side knows where one ends while the pipe stays open: closing the helper's input
// aborts the dialogue. On the input the dialogue comes first, then for SMTP one request per mail, each
// answered before the next is written, and at last an empty request, upon which the helper says goodbye
// to the server and ends.
std::string FrameHead(size_t length);
// The length in a frame's head (its digits without the line feed); nothing when it is none.
std::optional<size_t> FrameLength(std::string_view digits);
inline constexpr size_t MaxFrameDigits = 10;

// The request holds the plain password: the caller overwrites it once it is written.
std::string EncodeDialogue(TMailDialogueKind kind, const TMailConnection& server,
                           const TMailTimeouts& timeouts);
// Throws std::runtime_error on a request the program did not write.
TMailDialogue DecodeDialogue(std::string_view request);
std::string EncodeMail(const TOutgoingMail& mail);
// Throws std::runtime_error on a request the program did not write.
TOutgoingMail DecodeMail(std::string_view request);

std::string EncodeAnswer(const TMailAnswer& answer);
// Throws std::runtime_error on an answer the helper did not write.
TMailAnswer DecodeAnswer(std::string_view answer);

} // namespace vmc
