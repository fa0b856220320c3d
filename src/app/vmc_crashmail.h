// Mails the crash reports not yet sent, through the status-mail transport, and marks each one sent once
// the SMTP server has taken it; a report that did not go out is tried again at the next start.
#pragma once

#include "vmc_crashreport.h"
#include "vmc_eventlog.h"
#include "vmc_mailtransport.h"

#include <QObject>

#include <chrono>
#include <deque>
#include <string>

namespace vmc {

class TCrashReportMailer : public QObject {
    Q_OBJECT
public:
    explicit TCrashReportMailer(TEventLog& log, QObject* parent = nullptr);

    // Sends nothing unless automatic sending is on with a recipient and an SMTP server.
    void SendPending(const std::string& reportFolder, const TCrashReporterSettings& settings,
                     const std::string& sender);
    int Pending() const { return static_cast<int>(FQueued.size()); }
    void Shutdown(std::chrono::milliseconds grace) { FTransport.Shutdown(grace); }

signals:
    void ReportFinished();

private:
    void AttemptFinished(bool sent);

    TEventLog& FLog;
    TMailTransport FTransport;
    std::deque<std::string> FQueued;
};

// The mail that carries one crash report: its text as the body and the file as the attachment.
TStatusMail CrashReportMail(const std::string& reportFile, const std::string& recipient,
                            const std::string& sender);

} // namespace vmc
