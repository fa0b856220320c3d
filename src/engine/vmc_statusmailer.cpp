#include "vmc_statusmailer.h"

#include "vmc_clock.h"
#include "vmc_statusmail.h"

#include <QCoreApplication>
#include <QEvent>

namespace vmc {
TStatusMailer::TStatusMailer(const TJobStorage& storage, TEventLog& log, QObject* parent)
    : QObject(parent), FStorage(storage), FLog(log) {
    connect(&FTransport, &TMailTransport::LogEntry, this,
            [this](TLogKind kind, const QString& text) { FLog.WriteLog(kind, text); });
    connect(&FTransport, &TMailTransport::Finished, this, &TStatusMailer::AttemptFinished);
}

void TStatusMailer::SendStatusMail(TScheduledJob& job, bool success, const TStringList& consoleLines) {
    auto mail = ComposeStatusMail(job, success, job.FExitCode, consoleLines);
    if (!mail)
        return;
    TMailServers servers = MailServers(FStorage);
    servers.CaFile = FCaFile;
    if (!FTransport.Queue({std::move(*mail), std::move(servers), Now(), FTimeouts})) {
        FLog.WriteLog(lkError,
                      QStringLiteral("Fehler beim Mailversand (SMTP): Der Mailversand ist beendet."));
        return;
    }
    ++FPending;
    // The screenshot file now belongs to the queued mail, which deletes it after its attempt.
    (success ? job.SuccessMail : job.FailureMail).FScreenShotFile.clear();
}

void TStatusMailer::Shutdown(std::chrono::milliseconds grace) {
    FTransport.Shutdown(grace);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TStatusMailer::AttemptFinished() {
    --FPending;
    emit MailFinished();
}

} // namespace vmc
