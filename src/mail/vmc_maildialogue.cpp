/*
 * Turns a mail dialogue and its result into texts of consecutive fields and back, for the pipes
 * between the program and its helper. EncodeDialogue pairs with DecodeDialogue and EncodeResult
 * with DecodeResult. Fields are told apart by their order alone, so a change to one side of a pair
 * needs the same change on the other.
 */
#include "vmc_maildialogue.h"

#include "vmc_mailfields.h"

#include <stdexcept>

namespace vmc {
namespace {

constexpr std::string_view RequestMagic = "velmorCron mail request 1\n";
constexpr std::string_view AnswerMagic = "velmorCron mail answer 1\n";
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

// Reports damage with the answer's text, so it suits answers only; DecodeDialogue passes its own
// text to NextInRange.
bool NextFlag(TFieldReader& in) {
    return NextInRange(in, 0, 1, UnreadableAnswer) == 1;
}

} // namespace

std::string EncodeDialogue(TMailDialogueKind kind, const TMailConnection& server,
                           const TMailTimeouts& timeouts, const TOutgoingMail* mail) {
    TFieldWriter out(RequestMagic);
    out.Add(kind == TMailDialogueKind::Smtp ? 0 : 1);
    out.Add(server.Host);
    out.Add(static_cast<int64_t>(server.Encryption));
    out.Add(server.User);
    out.Add(server.Password);
    out.Add(server.CaFile);
    for (std::chrono::seconds limit :
         {timeouts.Connect, timeouts.Response, timeouts.LowSpeed, timeouts.Total, timeouts.Quit})
        AddSeconds(out, limit);
    // No field says whether a mail follows: the reader infers it from the kind, so Smtp needs a
    // mail and Pop3LogIn a null pointer.
    if (mail)
        out.Add(*mail);
    return std::move(out.Text());
}

TMailDialogue DecodeDialogue(std::string_view request) {
    TFieldReader in(request, RequestMagic, UnreadableMailRequest);
    TMailDialogue dialogue;
    dialogue.Kind = NextInRange(in, 0, 1, UnreadableMailRequest) == 0 ? TMailDialogueKind::Smtp
                                                                      : TMailDialogueKind::Pop3LogIn;
    dialogue.Server.Host = in.Next();
    // The range is checked before the cast; an encryption numbered beyond meTls would be refused
    // until this bound is widened.
    dialogue.Server.Encryption =
        static_cast<TMailEncryption>(NextInRange(in, meNone, meTls, UnreadableMailRequest));
    dialogue.Server.User = in.Next();
    dialogue.Server.Password = in.Next();
    dialogue.Server.CaFile = in.Next();
    TMailTimeouts& limits = dialogue.Timeouts;
    // Same order as in EncodeDialogue, which checks no range: a limit of 86401 seconds is written
    // there but throws here.
    for (std::chrono::seconds* limit :
         {&limits.Connect, &limits.Response, &limits.LowSpeed, &limits.Total, &limits.Quit})
        *limit = std::chrono::seconds(NextInRange(in, 0, 86400, UnreadableMailRequest));
    if (dialogue.Kind == TMailDialogueKind::Smtp)
        dialogue.Mail = in.NextMail();
    in.ExpectEnd();
    return dialogue;
}

std::string EncodeResult(const TMailResult& result) {
    TFieldWriter out(AnswerMagic);
    // The optional holds the error, so 1 means failure and a successful dialogue is the single
    // field 0.
    out.Add(result ? 1 : 0);
    if (result) {
        out.Add(result->Text);
        out.Add(result->Permanent ? 1 : 0);
        out.Add(result->Fixable ? 1 : 0);
    }
    return std::move(out.Text());
}

// HoldApart relies on the exception to report an abort, a hang or the exit code instead.
TMailResult DecodeResult(std::string_view answer) {
    TFieldReader in(answer, AnswerMagic, UnreadableAnswer);
    TMailResult result;
    if (NextFlag(in)) {
        // The optional must hold an error before its members can be filled.
        result = TMailError{};
        result->Text = in.Next();
        result->Permanent = NextFlag(in);
        result->Fixable = NextFlag(in);
    }
    in.ExpectEnd();
    return result;
}

} // namespace vmc
