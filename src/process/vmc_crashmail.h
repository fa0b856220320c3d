// Mails the crash reports not yet sent through the status mailer and its outbox, and marks each one sent
// once the SMTP server has taken it or the outbox keeps it; a report that went neither way is tried
// again at the next start.
#pragma once

#include "vmc_crashreport.h"
#include "vmc_eventlog.h"
#include "vmc_statusmailer.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <string>

namespace vmc {

class TJobStorage;

class TCrashReportMailer : public QObject {
    Q_OBJECT
public:
    TCrashReportMailer(TStatusMailer& mailer, TEventLog& log, QObject* parent = nullptr);

    // Switches the reporter's features on as the job file's options ask (what was switched on stays on),
    // then sends the reports of earlier crashes where automatic sending is set up.
    void Configure(const TJobStorage& storage);
    // Sends nothing unless automatic sending is on with a recipient and an SMTP server.
    void SendPending(const std::string& reportFolder, const TCrashReporterSettings& settings,
                     const std::string& sender);
    int Pending() const { return static_cast<int>(FQueued.size()); }

signals:
    void ReportFinished();

private:
    void AttemptFinished(const TMailAttempt& attempt);

    TStatusMailer& FMailer;
    TEventLog& FLog;
    std::map<uint64_t, std::string> FQueued; // mail id -> report file
};

// The mail that carries one crash report: its text as the body and the file as the attachment.
TStatusMail CrashReportMail(const std::string& reportFile, const std::string& recipient,
                            const std::string& sender);

} // namespace vmc
