// The status mail of a finished run: built from the job at once, sent later by the mail worker, so the
// caller never waits for a mail server. The job may be changed or deleted as soon as the call returns.
// Destroying the mailer gives up at once on the mails not yet sent.
#pragma once

#include "vmc_eventlog.h"
#include "vmc_jobs.h"
#include "vmc_mailtransport.h"

#include <QObject>

#include <chrono>
#include <cstdint>

namespace vmc {

class TStatusMailer : public QObject {
    Q_OBJECT
public:
    TStatusMailer(const TJobStorage& storage, TEventLog& log, QObject* parent = nullptr);

    // The success mail when success is set, else the failure mail; nothing at all when that mail is
    // not enabled. The job's screenshot file goes with the mail and is deleted after the attempt.
    void SendStatusMail(TScheduledJob& job, bool success, const TStringList& consoleLines);

    // Time-outs for the mails queued from now on.
    void SetTimeouts(const TMailTimeouts& timeouts) { FTimeouts = timeouts; }
    // Tests trust the authority they made instead of the system's certificate store.
    void SetTrustedAuthorities(std::string caFile) { FCaFile = std::move(caFile); }

    // Mails queued whose attempt has not yet been reported.
    int Pending() const { return FPending; }

    // The end of the program: the queued mails may go out for at most grace, the rest is given up.
    // Every entry of the attempts made is in the event log when this returns.
    void Shutdown(std::chrono::milliseconds grace);

signals:
    // The attempt of the oldest pending mail is over and its log entries are written.
    void MailFinished();

private:
    void AttemptFinished();

    const TJobStorage& FStorage;
    TEventLog& FLog;
    TMailTimeouts FTimeouts;
    std::string FCaFile;
    int FPending = 0;
    TMailTransport FTransport;
};

} // namespace vmc
