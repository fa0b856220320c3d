/*
 * Turns pending crash reports into mails and follows each one up through the transport's signals.
 * SendPending queues a mail per report and notes the report in FQueued; on Finished,
 * AttemptFinished takes the front entry as the report meant and marks it if it was sent. FQueued
 * must therefore hold the reports in the order in which the transport finishes them.
 */
#include "vmc_crashmail.h"

#include "vmc_clock.h"
#include "vmc_text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vmc {

TStatusMail CrashReportMail(const std::string& reportFile, const std::string& recipient,
                            const std::string& sender) {
    std::ifstream in(reportFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TStatusMail mail;
    // Without a sender of its own, the mail goes out under the recipient's address.
    mail.Sender = sender.empty() ? recipient : sender;
    mail.Recipients = {recipient};
    mail.Subject = "[velmorCron] Absturzbericht";
    mail.BodyLines = SplitLines(text.str());
    // The second value is the bare file name, a.txt for /x/a.txt, without the folder.
    mail.Attachments = {{reportFile, std::filesystem::path(reportFile).filename().string()}};
    return mail;
}

TCrashReportMailer::TCrashReportMailer(TEventLog& log, QObject* parent) : QObject(parent), FLog(log) {
    connect(&FTransport, &TMailTransport::LogEntry, &FLog, &TEventLog::WriteLog);
    connect(&FTransport, &TMailTransport::Finished, this, &TCrashReportMailer::AttemptFinished);
}

void TCrashReportMailer::SendPending(const std::string& reportFolder, const TCrashReporterSettings& settings,
                                     const std::string& sender) {
    if (!settings.AutoSend || settings.MailAddr.empty() || settings.SmtpServer.empty())
        return;
    for (const std::string& report : PendingCrashReports(reportFolder)) {
        TMailOrder order;
        order.Mail = CrashReportMail(report, settings.MailAddr, sender);
        order.Servers.SmtpHost = settings.SmtpServer;
        order.Date = Now();
        order.ProgressText = "Absturzbericht wird versendet...";
        // A refused order gets no entry, as a surplus one would shift later results onto the wrong
        // report.
        if (FTransport.Queue(std::move(order)))
            FQueued.push_back(report);
    }
}

void TCrashReportMailer::AttemptFinished(bool sent) {
    if (FQueued.empty())
        return;
    const std::string report = FQueued.front();
    // The entry goes whether or not sending worked, so that the next result meets the next report.
    FQueued.pop_front();
    if (sent && !MarkCrashReportSent(report))
        FLog.WriteLog(lkWarning,
                      QString("Absturzbericht \"%1\" wurde versendet, kann aber nicht als versendet "
                              "markiert werden.")
                          .arg(QString::fromStdString(report)));
    emit ReportFinished();
}

} // namespace vmc
