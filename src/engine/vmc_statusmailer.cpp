/*
 * Turns finished runs into mail orders for the transport and decides what becomes of mails it
 * could not deliver. New mails, leftovers from the outbox and due retries all pass through
 * QueueOrder, which adds the current settings and an id. The transport's Finished signal leads
 * back to AttemptFinished, where a kept mail gets a time in FRetries, and the retry timer later
 * queues its file again. Shutdown ends this cycle, leaving kept mails in the outbox.
 */
#include "vmc_statusmailer.h"

#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_outbox.h"
#include "vmc_statusmail.h"

#include <QCoreApplication>
#include <QEvent>

#include <filesystem>

namespace vmc {
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The granularity of retries: one due at 10:00:05 waits for the next check, so with checks at
// 10:00:00 and 10:00:30 it goes out at 10:00:30.
constexpr std::chrono::seconds RetryCheck{30};

} // namespace

TStatusMailer::TStatusMailer(const TJobStorage& storage, TEventLog& log, QObject* parent)
    : QObject(parent), FStorage(storage), FLog(log) {
    connect(&FTransport, &TMailTransport::LogEntry, this,
            [this](TLogKind kind, const QString& text) { FLog.WriteLog(kind, text); });
    connect(&FTransport, &TMailTransport::Finished, this, &TStatusMailer::AttemptFinished);
    connect(&FRetryTimer, &QTimer::timeout, this, &TStatusMailer::RetryDue);
    FRetryTimer.start(RetryCheck);
}

// No value means there was nothing to send, 0 that the transport refused the order, and any other
// number is the queued mail's id. After a refusal the job keeps its screenshot file name.
std::optional<uint64_t> TStatusMailer::SendStatusMail(TScheduledJob& job, bool success,
                                                      const TStringList& consoleLines) {
    auto mail = ComposeStatusMail(job, success, job.FExitCode, consoleLines);
    if (!mail)
        return std::nullopt;
    const uint64_t id = Send(std::move(*mail), "Status-Mail wird versendet...");
    if (id == 0) {
        FLog.WriteLog(lkError,
                      QStringLiteral("Fehler beim Mailversand (SMTP): Der Mailversand ist beendet."));
        return id;
    }
    // The screenshot file now belongs to the queued mail, which deletes it after its attempt.
    (success ? job.SuccessMail : job.FailureMail).FScreenShotFile.clear();
    return id;
}

uint64_t TStatusMailer::Send(TStatusMail mail, std::string progressText) {
    TMailOrder order;
    order.Mail = std::move(mail);
    order.Date = Now();
    order.ProgressText = std::move(progressText);
    order.Outbox = OutboxFolder();
    return QueueOrder(std::move(order));
}

void TStatusMailer::SendLeftovers() {
    for (const std::string& file : OutboxFiles(OutboxFolder())) {
        TMailOrder order;
        order.StoredFile = file;
        QueueOrder(std::move(order));
    }
}

// An entry leaves the map before its file is queued, or the next check would queue the same file
// again. If the attempt fails too, Reschedule enters it anew.
void TStatusMailer::RetryDue() {
    const TDateTime now = Now();
    for (auto it = FRetries.begin(); it != FRetries.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        TMailOrder order;
        order.StoredFile = it->first;
        it = FRetries.erase(it);
        QueueOrder(std::move(order));
    }
}

// The settings are read at each attempt, so a retry goes out with what the user has corrected meanwhile.
uint64_t TStatusMailer::QueueOrder(TMailOrder order) {
    order.Servers = MailServers(FStorage);
    order.Servers.CaFile = FCaFile;
    order.Timeouts = FTimeouts;
    order.Id = ++FLastId;
    // Only accepted orders count as pending, since each report of an attempt takes one off; a
    // refused order still uses up its id.
    if (!FTransport.Queue(std::move(order)))
        return 0;
    ++FPending;
    return FLastId;
}

void TStatusMailer::Shutdown(std::chrono::milliseconds grace) {
    // Set before the transport stops, so that mails kept during the shutdown are not given a retry
    // time.
    FEnding = true;
    FRetryTimer.stop();
    FTransport.Shutdown(grace);
    // Delivers the reports still posted to this object now, without waiting for the event loop to
    // run again.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TStatusMailer::AttemptFinished(const TMailAttempt& attempt) {
    --FPending;
    if (attempt.Outcome == TMailOutcome::Kept)
        Reschedule(attempt);
    emit MailFinished(attempt);
}

void TStatusMailer::Reschedule(const TMailAttempt& attempt) {
    const QString subject = Text(attempt.Subject);
    if (FEnding) {
        FLog.WriteLog(lkWarning,
                      QStringLiteral("Die Mail \"%1\" bleibt im Postausgang und wird beim nächsten "
                                     "Programmstart erneut versendet.")
                          .arg(subject));
        return;
    }
    // Measured from when the mail was first queued, not from the last attempt; no value means its
    // time is up.
    const auto next = NextAttempt(attempt.Queued, Now());
    if (!next) {
        std::error_code ignored;
        std::filesystem::remove(attempt.File, ignored);
        FLog.WriteLog(lkError,
                      QStringLiteral("Die Mail \"%1\" wird nach 24 Stunden ohne Erfolg aufgegeben und "
                                     "aus dem Postausgang gelöscht.")
                          .arg(subject));
        return;
    }
    FRetries[attempt.File] = *next;
    FLog.WriteLog(lkWarning,
                  QStringLiteral("Die Mail \"%1\" bleibt im Postausgang; nächster Versuch am %2 um %3.")
                      .arg(subject, Text(FormatDateTime("dd.mm.yyyy", *next)),
                           Text(FormatDateTime("hh:nn:ss", *next))));
}

} // namespace vmc
