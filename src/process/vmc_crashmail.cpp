/*
 * Turns crash reports waiting on disk into mails and hands them to the status mailer, keeping the
 * id of each accepted mail with its report file. When the mailer reports an attempt as finished,
 * that id leads back to the file, which is then marked unless the mail was lost. Configuring comes
 * first, as it settles the options the sending relies on.
 */
#include "vmc_crashmail.h"

#include "vmc_atomicfile.h"
#include "vmc_jobs.h"
#include "vmc_paths.h"
#include "vmc_text.h"

#include <filesystem>
#include <system_error>

namespace vmc {
namespace {

// A report that cannot be read leaves the body empty; the attachment of the same file says why in the log.
std::string ReportText(const std::string& reportFile) {
    try {
        return ReadWholeFile(reportFile);
    } catch (const std::system_error&) {
        return {};
    }
}

} // namespace

TStatusMail CrashReportMail(const std::string& reportFile, const std::string& recipient,
                            const std::string& sender) {
    TStatusMail mail;
    // Without a sender the recipient's address stands in for it.
    mail.Sender = sender.empty() ? recipient : sender;
    mail.Recipients = {recipient};
    mail.Subject = "[velmorCron] Absturzbericht";
    mail.BodyLines = SplitLines(ReportText(reportFile));
    // The full path locates the file; the mail shows only its last part, so "/a/b.txt" is attached
    // as "b.txt".
    mail.Attachments = {{reportFile, std::filesystem::path(reportFile).filename().string()}};
    return mail;
}

TCrashReportMailer::TCrashReportMailer(TStatusMailer& mailer, TEventLog& log, QObject* parent)
    : QObject(parent), FMailer(mailer), FLog(log) {
    connect(&FMailer, &TStatusMailer::MailFinished, this, &TCrashReportMailer::AttemptFinished);
}

void TCrashReportMailer::Configure(const TJobStorage& storage) {
    TCrashReporterSettings settings;
    if (storage.SendCrashReport && !storage.SmtpRecipient.empty() && !storage.SmtpHost.empty()) {
        settings.MailAddr = storage.SmtpRecipient;
        settings.SmtpServer = storage.SmtpHost;
        settings.AutoSend = true;
    }
    if (storage.RestartAfterCrash)
        settings.AutoRestart = 1;
    ConfigureCrashReporter(settings);
    // Reads the reporter's merged settings, not the local ones, so sending switched on earlier
    // still applies when this storage does not ask for it.
    SendPending(DataFolder(), CrashReporterSettings(), storage.SmtpSender);
}

void TCrashReportMailer::SendPending(const std::string& reportFolder, const TCrashReporterSettings& settings,
                                     const std::string& sender) {
    if (!settings.AutoSend || settings.MailAddr.empty() || settings.SmtpServer.empty())
        return;
    for (const std::string& report : PendingCrashReports(reportFolder))
        if (const uint64_t id = FMailer.Send(CrashReportMail(report, settings.MailAddr, sender),
                                             "Absturzbericht wird versendet..."))
            FQueued[id] = report;
}

void TCrashReportMailer::AttemptFinished(const TMailAttempt& attempt) {
    const auto queued = FQueued.find(attempt.Order);
    // The mailer also carries other mails; their ids are not in the map.
    if (queued == FQueued.end())
        return;
    // Copied first, because erasing the entry destroys the string.
    const std::string report = queued->second;
    FQueued.erase(queued);
    if (attempt.Outcome != TMailOutcome::Lost && !MarkCrashReportSent(report))
        FLog.WriteLog(lkWarning, QString("Absturzbericht „%1“ wurde versendet, kann aber nicht als versendet "
                                         "markiert werden.")
                                     .arg(QString::fromStdString(report)));
    // The entry is already gone, so with two reports queued a slot reads Pending() as 1, then 0.
    emit ReportFinished();
}

} // namespace vmc
