/*
 * Builds a run's status mail as a value, taking all it needs from the job, the recorded outcome
 * and a console excerpt. ComposeStatusMail picks the success or the failure mail and stops if that
 * one is disabled; otherwise it fills in addresses, subject, body and attachments. MailExcerpt
 * shortens the console output beforehand, and the body prints that excerpt as it stands. Nothing
 * here keeps state between calls.
 */
#include "vmc_statusmail.h"

#include "vmc_datefmt.h"
#include "vmc_runoutcome.h"
#include "vmc_text.h"

namespace vmc {
namespace {

constexpr const char* ScreenShotShownName = "Screenshot.png";

// Fills title, date and time into the pattern in that order. The pattern must hold at least three
// "%s": if one is missing, find returns npos and replace throws std::out_of_range.
std::string Format(const char* pattern, const std::string& title, TDateTime start) {
    std::string text = pattern;
    size_t at = 0;
    // Searching on after each inserted value keeps a "%s" inside the title as it is.
    for (const std::string& value :
         {title, FormatDateTime("dd.mm.yyyy", start), FormatDateTime("hh:nn:ss", start)}) {
        at = text.find("%s", at);
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

// Kinds without a sentence of their own yield nothing, and the body then goes without a status
// line.
std::optional<std::string> StatusLine(const TRunOutcome& outcome) {
    switch (outcome.Kind()) {
    case okTimedOut:
        return "Status: Aufgabe nach max. Wartezeit abgebrochen.";
    case okTimedOutEnded:
        return "Status: Aufgabe nach max. Wartezeit abgebrochen, Prozess beendet.";
    case okLaunchFailed:
        return "Status: Aufgabe konnte nicht gestartet werden.";
    case okAccepted:
    case okRefused:
        // A failure without a status of its own: the program ended with a code the job does not accept.
        return "Status: Aufgabe beendet mit Ergebnis " + std::to_string(outcome.Code()) + ".";
    default:
        return std::nullopt;
    }
}

constexpr size_t MailConsoleLines = 10000;

void AppendConsoleLines(const TConsoleExcerpt& console, TStringList& lines) {
    for (const std::string& line : console.Head)
        lines.push_back("  > " + line);
    // Nothing left out means the whole output is in Head and Tail is empty, so no gap is marked.
    if (console.LeftOut > 0) {
        lines.push_back("  ... " + std::to_string(console.LeftOut) +
                        (console.LeftOut == 1 ? " Zeile" : " Zeilen") +
                        " ausgelassen; die Protokolldatei enthält alle Zeilen ...");
    }
    for (const std::string& line : console.Tail)
        lines.push_back("  > " + line);
}

TStringList BodyLines(const TScheduledJob& job, bool success, int32_t outcome,
                      const TConsoleExcerpt& console) {
    TStringList lines;
    if (success) {
        lines.push_back(Format("Die Aufgabe %s wurde am %s um %s gestartet und erfolgreich beendet.",
                               job.Title, job.LastRun()));
    } else {
        lines.push_back(Format("Die Aufgabe %s wurde am %s um %s gestartet und nicht erfolgreich beendet.",
                               job.Title, job.LastRun()));
        if (const auto status = StatusLine(TRunOutcome::Recorded(outcome, std::nullopt)))
            lines.push_back(*status);
        // FAttempt counts from zero: a value of 2 is reported as "3-mal".
        if (job.FAttempt > 0)
            lines.push_back("Die Aufgabe wurde " + std::to_string(job.FAttempt + 1) + "-mal versucht.");
    }
    lines.emplace_back();
    // Testing Head is enough, because MailExcerpt puts lines there whenever there are any.
    if (job.CaptureOutput && !console.Head.empty()) {
        lines.emplace_back("Konsolenausgaben:");
        AppendConsoleLines(console, lines);
    }
    return lines;
}

std::vector<TMailAttachment> Attachments(const TJobMail& mail) {
    std::vector<TMailAttachment> attachments;
    for (const std::string& path : mail.Attachments)
        attachments.push_back({path, std::string(FileNamePart(path))});
    if (mail.AttachScreenShot && !mail.FScreenShotFile.empty())
        attachments.push_back({mail.FScreenShotFile, ScreenShotShownName});
    return attachments;
}

} // namespace

// "a;;b;" gives "a", "" and "b": after the last separator start equals the size and the loop ends.
// An empty list gives no pieces, and blanks around an address are kept.
TStringList SplitAddresses(const std::string& list) {
    TStringList pieces;
    size_t start = 0;
    while (start < list.size()) {
        const size_t separator = list.find(';', start);
        const size_t end = separator == std::string::npos ? list.size() : separator;
        pieces.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Exactly 10000 lines still go out whole. Of 12000, the first and last 5000 are kept and LeftOut
// is 2000.
TConsoleExcerpt MailExcerpt(const TConsoleLines& lines) {
    if (lines.Count() <= MailConsoleLines)
        return {lines.Head(MailConsoleLines), 0, {}};
    const size_t half = MailConsoleLines / 2;
    return {lines.Head(half), lines.Count() - MailConsoleLines, lines.Tail(half)};
}

TStatusMail AddressedAs(const TJobMail& mail) {
    TStatusMail message;
    message.Sender = mail.Sender;
    message.Recipients = SplitAddresses(mail.Recipient);
    message.CCRecipients = SplitAddresses(mail.CCRecipient);
    return message;
}

std::optional<TStatusMail> ComposeStatusMail(const TScheduledJob& job, bool success, int32_t outcome,
                                             const TConsoleExcerpt& console) {
    const TJobMail& mail = success ? job.SuccessMail : job.FailureMail;
    if (!mail.Enabled)
        return std::nullopt;
    TStatusMail message = AddressedAs(mail);
    message.Subject = mail.Subject;
    message.BodyLines = BodyLines(job, success, outcome, console);
    message.Attachments = Attachments(mail);
    // Handed over even when the screenshot is not attached, since the file is to be deleted after
    // the send in either case.
    message.ScreenShotFile = mail.FScreenShotFile;
    return message;
}

} // namespace vmc
