/*
 * Words the German recovery and overdue mails. Each function builds a subject and one sentence
 * from the job and the time passed in; FailureAddressed then decides whether a mail results and
 * who receives it.
 */
#include "vmc_noticemail.h"

#include "vmc_datefmt.h"

namespace vmc {
namespace {

std::string DateText(TDateTime value) {
    return FormatDateTime("dd.mm.yyyy", value);
}

std::string TimeText(TDateTime value) {
    // nn stands for the minutes, as mm is the month in DateText.
    return FormatDateTime("hh:nn:ss", value);
}

std::optional<TStatusMail> FailureAddressed(const TScheduledJob& job, std::string subject,
                                            std::string firstLine) {
    const TJobMail& mail = job.FailureMail;
    // Both texts are already built here; with the mail disabled they are dropped and the caller
    // gets nothing to send.
    if (!mail.Enabled)
        return std::nullopt;
    TStatusMail message = AddressedAs(mail);
    message.Subject = std::move(subject);
    message.BodyLines = {std::move(firstLine), std::string()};
    return message;
}

} // namespace

std::optional<TStatusMail> ComposeRecoveryMail(const TScheduledJob& job, TDateTime failedSince) {
    const std::string failed = DateText(failedSince) + " um " + TimeText(failedSince);
    return FailureAddressed(job, "Aufgabe " + job.Title + " läuft wieder (Fehler seit " + failed + ")",
                            "Die Aufgabe " + job.Title + " läuft wieder: Sie wurde am " +
                                DateText(job.LastRun()) + " um " + TimeText(job.LastRun()) +
                                " gestartet und erfolgreich beendet; der erste Fehler davor war am " +
                                failed + ".");
}

// The hours are taken from the job, not worked out from since: OverdueHours 48 gives "48 Stunden"
// whatever since holds.
std::optional<TStatusMail> ComposeOverdueMail(const TScheduledJob& job, TDateTime since) {
    return FailureAddressed(job, "Aufgabe " + job.Title + " überfällig",
                            "Die Aufgabe " + job.Title + " ist seit " + DateText(since) + " um " +
                                TimeText(since) + " überfällig: Seit " + std::to_string(job.OverdueHours) +
                                " Stunden ist sie nicht erfolgreich gelaufen.");
}

} // namespace vmc
