/*
 * Turns the dialogue, mail and answer structures into field texts and back, one Encode and Decode
 * pair for each. Fields carry no names, so both halves of a pair must handle them in the same
 * order, and a change to one needs the same change in the other. Each decoder reads to the end and
 * throws on surplus fields or a number out of range. FrameHead and FrameLength deal only with the
 * length line that goes before such a text on a pipe.
 */
#include "vmc_maildialogue.h"

#include "vmc_mailfields.h"

#include <charconv>
#include <stdexcept>

namespace vmc {
namespace {

constexpr std::string_view RequestMagic = "velmorCron mail request 2\n";
constexpr std::string_view MailMagic = "velmorCron mail 2\n";
constexpr std::string_view AnswerMagic = "velmorCron mail answer 2\n";
// Larger than any mail the program writes, attachments included.
constexpr size_t MaxFrame = size_t(1) << 30;
constexpr const char* UnreadableAnswer = "Die Antwort des Mailprogramms ist unlesbar.";

void AddSeconds(TFieldWriter& out, std::chrono::seconds value) {
    out.Add(static_cast<int64_t>(value.count()));
}

// A number from first to last.
int64_t NextInRange(TFieldReader& in, int64_t first, int64_t last, const char* damage) {
    const int64_t number = in.NextNumber();
    if (number < first || number > last)
        throw std::runtime_error(damage);
    return number;
}

bool NextFlag(TFieldReader& in) {
    return NextInRange(in, 0, 1, UnreadableAnswer) == 1;
}

} // namespace

std::string FrameHead(size_t length) {
    return std::to_string(length) + "\n";
}

std::optional<size_t> FrameLength(std::string_view digits) {
    size_t length = 0;
    // from_chars must stop exactly at the end, so "12x", a sign or a space gives nothing. "0" is a
    // valid length, that of the empty request; 1073741824 is the largest one taken.
    if (digits.empty() || digits.size() > MaxFrameDigits ||
        std::from_chars(digits.data(), digits.data() + digits.size(), length).ptr !=
            digits.data() + digits.size() ||
        length > MaxFrame)
        return std::nullopt;
    return length;
}

std::string EncodeDialogue(TMailDialogueKind kind, const TMailConnection& server,
                           const TMailTimeouts& timeouts) {
    TFieldWriter out(RequestMagic);
    out.Add(kind == TMailDialogueKind::Smtp ? 0 : 1);
    out.Add(server.Host);
    out.Add(static_cast<int64_t>(server.Encryption));
    out.Add(server.User);
    out.Add(server.Password);
    out.Add(server.CaFile);
    // DecodeDialogue must list the limits in this same order: two swapped ones would pass its
    // range check unnoticed.
    for (std::chrono::seconds limit :
         {timeouts.Connect, timeouts.Response, timeouts.LowSpeed, timeouts.Total, timeouts.Quit})
        AddSeconds(out, limit);
    // Text gives a reference, so without the move the return would copy the text and leave a
    // second one, password included, that the caller cannot overwrite.
    return std::move(out.Text());
}

TMailDialogue DecodeDialogue(std::string_view request) {
    TFieldReader in(request, RequestMagic, UnreadableMailRequest);
    TMailDialogue dialogue;
    dialogue.Kind = NextInRange(in, 0, 1, UnreadableMailRequest) == 0 ? TMailDialogueKind::Smtp
                                                                      : TMailDialogueKind::Pop3LogIn;
    dialogue.Server.Host = in.Next();
    // The range is checked before the cast, so a value added beyond meTls is refused until this
    // bound changes.
    dialogue.Server.Encryption =
        static_cast<TMailEncryption>(NextInRange(in, meNone, meTls, UnreadableMailRequest));
    dialogue.Server.User = in.Next();
    dialogue.Server.Password = in.Next();
    dialogue.Server.CaFile = in.Next();
    TMailTimeouts& limits = dialogue.Timeouts;
    // EncodeDialogue does not check the limits: one above a day is written there and refused here.
    for (std::chrono::seconds* limit :
         {&limits.Connect, &limits.Response, &limits.LowSpeed, &limits.Total, &limits.Quit})
        *limit = std::chrono::seconds(NextInRange(in, 0, 86400, UnreadableMailRequest));
    in.ExpectEnd();
    return dialogue;
}

std::string EncodeMail(const TOutgoingMail& mail) {
    TFieldWriter out(MailMagic);
    out.Add(mail);
    return std::move(out.Text());
}

TOutgoingMail DecodeMail(std::string_view request) {
    TFieldReader in(request, MailMagic, UnreadableMailRequest);
    TOutgoingMail mail = in.NextMail();
    in.ExpectEnd();
    return mail;
}

std::string EncodeAnswer(const TMailAnswer& answer) {
    TFieldWriter out(AnswerMagic);
    const TMailResult& result = answer.Result;
    out.Add(result ? 1 : 0);
    // The error's fields exist only after a 1: success in a dialogue that goes on is the two
    // fields 1 and 0 in reverse, 0 then 1, while a failure takes five.
    if (result) {
        out.Add(result->Text);
        out.Add(result->Permanent ? 1 : 0);
        out.Add(result->Fixable ? 1 : 0);
    }
    out.Add(answer.GoesOn ? 1 : 0);
    return std::move(out.Text());
}

TMailAnswer DecodeAnswer(std::string_view text) {
    TFieldReader in(text, AnswerMagic, UnreadableAnswer);
    TMailAnswer answer;
    if (NextFlag(in)) {
        TMailError error;
        error.Text = in.Next();
        error.Permanent = NextFlag(in);
        error.Fixable = NextFlag(in);
        answer.Result = std::move(error);
    }
    answer.GoesOn = NextFlag(in);
    in.ExpectEnd();
    return answer;
}

} // namespace vmc
