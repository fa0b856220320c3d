#include "vmc_statusmailer.h"

#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_outbox.h"
#include "vmc_statusmail.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vmc {
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr std::chrono::seconds RetryCheck{30};
// Dialogues at once: enough that a server that never answers does not hold up the mails behind it for
// long, few enough that a slow relay is not flooded.
constexpr int SendSlots = 4;

} // namespace

TStatusMailer::TStatusMailer(const TJobStorage& storage, TEventLog& log, QObject* parent)
    : QObject(parent), FStorage(storage), FLog(log), FTransport(SendSlots) {
    connect(&FTransport, &TMailTransport::LogEntry, this,
            [this](TLogKind kind, const QString& text) { FLog.WriteLog(kind, text); });
    connect(&FTransport, &TMailTransport::Kept, this, &TStatusMailer::MailKept);
    connect(&FTransport, &TMailTransport::Finished, this, &TStatusMailer::AttemptFinished);
    connect(&FTransport, &TMailTransport::DialogueOver, this, &TStatusMailer::DialogueOver);
    connect(&FRetryTimer, &QTimer::timeout, this, &TStatusMailer::RetryDue);
    FRetryTimer.start(RetryCheck);
}

std::optional<uint64_t> TStatusMailer::SendStatusMail(TScheduledJob& job, bool success,
                                                      const TConsoleExcerpt& console) {
    auto mail = ComposeStatusMail(job, success, job.FExitCode, console);
    if (!mail)
        return std::nullopt;
    const uint64_t id = Send(std::move(*mail), "Status-Mail wird versendet...");
    if (id == 0) {
        FLog.WriteLog(lkError,
                      QStringLiteral("Fehler beim Mailversand (SMTP): Der Mailversand ist beendet."));
        return id;
    }
    // The screenshot file now belongs to the queued mail, which deletes it once the outbox holds it.
    (success ? job.SuccessMail : job.FailureMail).FScreenShotFile.clear();
    return id;
}

uint64_t TStatusMailer::Send(TStatusMail mail, std::string progressText) {
    TMailOrder order = NewOrder();
    const uint64_t id = order.Id;
    order.Mail = std::move(mail);
    order.Date = Now();
    order.ProgressText = progressText;
    order.Outbox = OutboxFolder();
    if (!FTransport.Keep(std::move(order)))
        return 0;
    FPreparing[id] = std::move(progressText);
    return id;
}

// A mail this run has just handed to the outbox (a crash report at the start) is known before the folder
// is read, so that it is not taken for one left from before.
void TStatusMailer::SendLeftovers() {
    FTransport.WaitUntilKept();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    ReleaseAbandonedClaims(OutboxFolder());
    ReportNonFiles();
    for (const std::string& file : OutboxFiles(OutboxFolder()))
        if (!Known(file))
            Wait(file, {});
    SendWaiting();
}

// Something named like a mail that is no file was not written by the program; the look at the start
// is the one place that meets it, so each is named once.
void TStatusMailer::ReportNonFiles() {
    for (const TNonFileEntry& entry : SetAsideNonFiles(OutboxFolder())) {
        const QString path = QString::fromStdString(entry.Path), kind = QString::fromStdString(entry.Kind);
        if (entry.Error.empty())
            FLog.WriteLog(lkError,
                          QStringLiteral("\"%1\" im Postausgang ist keine Mail, sondern %2, und wurde als "
                                         "\"%3\" beiseitegelegt.")
                              .arg(path, kind, QString::fromStdString(entry.SetAsideAs)));
        else
            FLog.WriteLog(lkError,
                          QStringLiteral("\"%1\" im Postausgang ist keine Mail, sondern %2, und kann nicht "
                                         "beiseitegelegt werden (%3); es wird nicht beachtet.")
                              .arg(path, kind, QString::fromLocal8Bit(entry.Error)));
    }
}

void TStatusMailer::SendHeldAgain() {
    for (const auto& [file, attempt] : std::exchange(FHeld, {}))
        Wait(file, {});
    SendWaiting();
}

void TStatusMailer::RetryDue() {
    const TDateTime now = Now();
    for (auto it = FHeld.begin(); it != FHeld.end();) {
        if (NextAttempt(it->second.Queued, now)) {
            ++it;
            continue;
        }
        GiveUp(it->first, it->second.Subject);
        it = FHeld.erase(it);
    }
    for (auto it = FRetries.begin(); it != FRetries.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        Wait(it->first, {});
        it = FRetries.erase(it);
    }
    SendWaiting();
}

int TStatusMailer::Pending() const {
    return static_cast<int>(FPreparing.size() + FWaiting.size() + FSending.size());
}

// The settings are read at each attempt, so a retry goes out with what the user has corrected meanwhile.
TMailOrder TStatusMailer::NewOrder() {
    TMailOrder order;
    order.Servers = MailServers(FStorage);
    order.Timeouts = FTimeouts;
    order.Id = ++FLastId;
    return order;
}

void TStatusMailer::Wait(const std::string& file, TWaiting waiting) {
    if (waiting.Id == 0)
        waiting.Id = ++FLastId;
    FWaiting[file] = std::move(waiting);
}

// Every waiting mail goes into the next dialogue, the oldest first: a mail that has waited longest is
// closest to being given up.
void TStatusMailer::SendWaiting() {
    if (FEnding || FDialogues >= SendSlots || FWaiting.empty())
        return;
    TMailOrder order = NewOrder();
    for (auto& [file, waiting] : FWaiting) {
        order.Stored.push_back({file, waiting.Id, std::move(waiting.ProgressText)});
        FSending[waiting.Id] = file;
    }
    FWaiting.clear();
    ++FDialogues;
    FTransport.Queue(std::move(order));
}

void TStatusMailer::DialogueOver() {
    --FDialogues;
    SendWaiting();
}

bool TStatusMailer::Known(const std::string& file) const {
    return FWaiting.contains(file) || FRetries.contains(file) || FHeld.contains(file) ||
           std::any_of(FSending.begin(), FSending.end(),
                       [&](const auto& sending) { return sending.second == file; });
}

// The mails queued last still get their attempt within the grace while a worker is free for them.
void TStatusMailer::Shutdown(std::chrono::milliseconds grace) {
    FRetryTimer.stop();
    FTransport.WaitUntilKept();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    FEnding = true;
    FTransport.Shutdown(grace);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // The mails of this run that never had their turn end kept like those whose attempt was cut; those
    // left from before stay as they were.
    for (const auto& [file, waiting] : std::exchange(FWaiting, {}))
        if (!waiting.ProgressText.empty()) {
            StayForNextStart(waiting.Subject);
            emit MailFinished({waiting.Id, TMailOutcome::Kept, file, waiting.Subject, 0, {}});
        }
}

void TStatusMailer::MailKept(const TMailAttempt& attempt) {
    const auto preparing = FPreparing.find(attempt.Order);
    Wait(attempt.File, {attempt.Order, std::move(preparing->second), attempt.Subject});
    FPreparing.erase(preparing);
    SendWaiting();
}

void TStatusMailer::AttemptFinished(const TMailAttempt& attempt) {
    FPreparing.erase(attempt.Order);
    FSending.erase(attempt.Order);
    if (attempt.Outcome == TMailOutcome::Kept)
        Reschedule(attempt);
    else if (attempt.Outcome == TMailOutcome::Held)
        Hold(attempt);
    SendWaiting();
    emit MailFinished(attempt);
}

void TStatusMailer::StayForNextStart(const std::string& subject) {
    FLog.WriteLog(lkWarning, QStringLiteral("Die Mail „%1“ bleibt im Postausgang und wird beim nächsten "
                                            "Programmstart erneut versendet.")
                                 .arg(Text(subject)));
}

void TStatusMailer::Reschedule(const TMailAttempt& attempt) {
    const QString subject = Text(attempt.Subject);
    if (FEnding) {
        StayForNextStart(attempt.Subject);
        return;
    }
    const auto next = NextAttempt(attempt.Queued, Now());
    if (!next) {
        GiveUp(attempt.File, attempt.Subject);
        return;
    }
    FRetries[attempt.File] = *next;
    FLog.WriteLog(lkWarning,
                  QStringLiteral("Die Mail „%1“ bleibt im Postausgang; nächster Versuch am %2 um %3.")
                      .arg(subject, Text(FormatDateTime("dd.mm.yyyy", *next)),
                           Text(FormatDateTime("hh:nn:ss", *next))));
}

// Retries by the clock would only be refused again; what the user changes in the settings may help.
void TStatusMailer::Hold(const TMailAttempt& attempt) {
    if (!NextAttempt(attempt.Queued, Now())) {
        GiveUp(attempt.File, attempt.Subject);
        return;
    }
    FHeld[attempt.File] = attempt;
    FLog.WriteLog(lkWarning, QStringLiteral("Die Mail „%1“ bleibt im Postausgang und wird erneut versendet, "
                                            "sobald die Mail-Einstellungen geändert sind oder eine Testmail "
                                            "versendet wurde.")
                                 .arg(Text(attempt.Subject)));
}

// Claimed first, so that no other sender has the mail in hand when its file goes.
void TStatusMailer::GiveUp(const std::string& file, const std::string& subject) {
    if (const auto claimed = ClaimOutboxFile(file)) {
        std::error_code ignored;
        std::filesystem::remove(*claimed, ignored);
    }
    FLog.WriteLog(lkError, QStringLiteral("Die Mail „%1“ wird nach 24 Stunden ohne Erfolg aufgegeben und "
                                          "aus dem Postausgang gelöscht.")
                               .arg(Text(subject)));
}

} // namespace vmc
