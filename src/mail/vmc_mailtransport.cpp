#include "vmc_mailtransport.h"

#include "vmc_atomicfile.h"
#include "vmc_mailapart.h"
#include "vmc_outbox.h"
#include "vmc_passwordkeeper.h"
#include "vmc_scramble.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace vmc {
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The plain password, from the Secret Service or unscrambled; throws when the service cannot give it.
std::string Password(const TMailServers& servers, TSecretAccount account, const std::string& scrambled) {
    // A set PasswordRef takes precedence, and the scrambled text is then ignored.
    return servers.PasswordRef.empty() ? UnscrambleFromHex(scrambled)
                                       : LookUpPassword(servers.PasswordRef, account);
}

// Without the log-in switched on, no user name or password leaves the program.
TMailConnection SmtpConnection(const TMailServers& servers) {
    // Returning here also means that the Secret Service is not asked for a password nobody needs.
    if (!servers.SmtpAuth)
        return {servers.SmtpHost, servers.Encryption, {}, {}, servers.CaFile};
    return {servers.SmtpHost, servers.Encryption, servers.SmtpUser,
            Password(servers, TSecretAccount::Smtp, servers.SmtpPassword), servers.CaFile};
}

TMailConnection Pop3Connection(const TMailServers& servers) {
    return {servers.Pop3Host, servers.Encryption, servers.Pop3User,
            Password(servers, TSecretAccount::Pop3, servers.Pop3Password), servers.CaFile};
}

// A mail that was not sent because its dialogue was over before its turn is not given up for that: only
// a refusal the mail settings can mend holds it, like the mail before.
TMailError Untried(TMailError error) {
    error.Permanent = error.Permanent && error.Fixable;
    return error;
}

} // namespace

// The dialogue of an order's mails, started for the first mail that is sent. Once it broke off, or the
// program ends while it goes on, it says why the mails after are not sent.
class TBatchDialogue {
public:
    TBatchDialogue(const TMailOrder& order, const std::atomic<bool>& abort) : FOrder(order), FAbort(abort) {}

    bool Started() const { return FApart || FFailed; }
    TMailResult Ended() const {
        if (FFailed)
            return FFailed;
        if (!FApart)
            return std::nullopt;
        if (FApart->Ended())
            return FApart->Ended();
        return FAbort ? TMailResult(TMailError{MailAbortText}) : std::nullopt;
    }
    TMailResult Send(const TOutgoingMail& mail) {
        if (!Started()) {
            try {
                FApart.emplace(SmtpConnection(FOrder.Servers), FOrder.Timeouts, FAbort);
            } catch (const std::exception& e) {
                FFailed = TMailError{e.what()};
            }
        }
        return FFailed ? FFailed : FApart->Send(mail);
    }

private:
    const TMailOrder& FOrder;
    const std::atomic<bool>& FAbort;
    std::optional<TSmtpApart> FApart;
    TMailResult FFailed; // the connection's settings could not be had (a password)
};

TMailServers MailServers(const TJobStorage& settings) {
    // The values are matched to the members of TMailServers by position. Many neighbours are
    // strings, so a swapped pair would still compile; keep this in step with the declaration.
    return {settings.SmtpHost,     settings.SmtpEncryption, settings.SmtpAuth,   settings.SmtpUser,
            settings.SmtpPassword, settings.PopBeforeSmtp,  settings.Pop3Host,   settings.Pop3User,
            settings.Pop3Password, settings.SmtpCaFile,     settings.PasswordRef};
}

TMailTransport::TMailTransport(int atOnce, QObject* parent) : QObject(parent) {
    // One thread means mails are stored one at a time, in the order Keep received them.
    FWriter.setMaxThreadCount(1);
    FSenders.setMaxThreadCount(atOnce);
}

TMailTransport::~TMailTransport() {
    Shutdown(std::chrono::milliseconds(0));
}

bool TMailTransport::Queue(TMailOrder order) {
    if (FStopping)
        return false;
    if (order.Stored.empty())
        ++FHeld;
    FSenders.start([this, order = std::move(order)] { Handle(order); });
    return true;
}

bool TMailTransport::Keep(TMailOrder order) {
    if (FStopping)
        return false;
    // Taken back by Prepare once the mail is stored, or else by the sender after its single
    // attempt.
    ++FHeld;
    FWriter.start([this, order = std::move(order)] { Prepare(order); });
    return true;
}

// The writer ends first: it may still hand mails to the senders, and every mail it was given must be in
// the outbox before the program ends.
void TMailTransport::Shutdown(std::chrono::milliseconds grace) {
    // The deadline is set before waiting for the writer, whose time therefore comes out of the
    // grace: of 2000 ms, a writer that needs 1500 leaves the senders 500.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    FStopping = true;
    FWriter.waitForDone();
    // Never below zero, because waitForDone takes a negative time as no limit at all.
    const auto left =
        std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                 std::chrono::milliseconds(0));
    if (!FSenders.waitForDone(static_cast<int>(left.count())))
        FAbort = true;
    // This wait has no limit, so no worker can still touch the members once Shutdown returns.
    // Raising FAbort first is what lets running dialogues end early.
    FSenders.waitForDone();
}

void TMailTransport::Handle(const TMailOrder& order) {
    if (order.Stored.empty()) {
        const TMailAttempt attempt = SendPrepared(order, Build(order));
        --FHeld;
        emit Finished(attempt);
        return;
    }
    TBatchDialogue dialogue(order, FAbort);
    for (const TStoredOrder& stored : order.Stored)
        emit Finished(SendStored(order, stored, dialogue));
    emit DialogueOver();
}

// A mail in the outbox leaves memory until a worker is free for it; one the outbox cannot take is tried
// once, at once.
void TMailTransport::Prepare(const TMailOrder& order) {
    TPreparedMail prepared = Build(order);
    // Refused mails have no file either. They take the same path, so that their error is logged
    // and Finished is signalled.
    if (prepared.Attempt.File.empty()) {
        FSenders.start([this, order, prepared = std::move(prepared)] {
            const TMailAttempt attempt = SendPrepared(order, prepared);
            --FHeld;
            emit Finished(attempt);
        });
        return;
    }
    // The stored copy already contains the attachments' bytes, so the screenshot file is needed
    // only until this point.
    DeleteScreenShot(order.Mail.ScreenShotFile);
    --FHeld;
    emit Kept(prepared.Attempt);
}

TMailTransport::TPreparedMail TMailTransport::Build(const TMailOrder& order) {
    // Kept holds true for a mail that gets stored, and Prepare signals it as it is; for an
    // attempt, Settle replaces it.
    TPreparedMail prepared{{order.Id, TMailOutcome::Kept, {}, order.Mail.Subject, order.Date, {}}, {}, {}};
    try {
        // The check comes first because BuildOutgoingMail copies addresses into header lines
        // unescaped.
        if (const auto error = AddressError(order.Mail))
            prepared.Refused = TMailError{*error, true};
        else
            prepared.Mail =
                BuildOutgoingMail(order.Mail, LoadAttachments(order.Mail.Attachments), order.Date);
    } catch (const std::exception& e) {
        prepared.Refused = TMailError{e.what(), true};
    }
    // Only a mail that was built is stored, so a refused one has no file and Settle calls it Lost.
    if (prepared.Mail)
        prepared.Attempt.File = StoreMail(order.Outbox, {order.Date, order.Mail.Subject, *prepared.Mail});
    return prepared;
}

TMailAttempt TMailTransport::SendPrepared(const TMailOrder& order, const TPreparedMail& prepared) {
    TMailAttempt attempt = prepared.Attempt;
    std::string claimed;
    if (!attempt.File.empty()) {
        const auto claim = ClaimOutboxFile(attempt.File);
        if (!claim)
            return {order.Id, TMailOutcome::Taken, attempt.File, attempt.Subject, attempt.Queued, {}};
        claimed = *claim;
    }
    const TMailResult result = Deliver(order, order.ProgressText, true, [&]() -> TMailResult {
        return prepared.Refused
                   ? prepared.Refused
                   : SendSmtpApart(SmtpConnection(order.Servers), *prepared.Mail, order.Timeouts, FAbort);
    });
    DeleteScreenShot(order.Mail.ScreenShotFile);
    Settle(result, attempt, claimed);
    return attempt;
}

// The mail is in memory only while it is being sent, and only by the sender that claimed its file. A mail
// whose dialogue is over before its turn gets the dialogue's end as its result, without entries of its
// own beyond what its outcome brings.
TMailAttempt TMailTransport::SendStored(const TMailOrder& order, const TStoredOrder& stored,
                                        TBatchDialogue& dialogue) {
    const auto claimed = ClaimOutboxFile(stored.File);
    if (!claimed)
        return {stored.Id, TMailOutcome::Taken, stored.File, {}, 0, {}};
    TOutboxMail mail;
    try {
        mail = LoadFromOutbox(*claimed);
    } catch (const std::exception& e) {
        // Set aside, so that it is not tried at every start again.
        std::error_code ignored;
        std::filesystem::rename(*claimed, stored.File + ".defekt", ignored);
        emit LogEntry(lkError, QStringLiteral("Die Mail „%1“ im Postausgang kann nicht gelesen werden: %2")
                                   .arg(Text(stored.File), Text(e.what())));
        return {stored.Id, TMailOutcome::Lost, stored.File, {}, 0, e.what()};
    }
    ++FHeld;
    TMailAttempt attempt{stored.Id, TMailOutcome::Lost, stored.File, mail.Subject, mail.Queued, {}};
    TMailResult result;
    if (const TMailResult ended = dialogue.Ended()) {
        result = Untried(*ended);
    } else {
        const std::string progress =
            !stored.ProgressText.empty()
                ? stored.ProgressText
                : "Die Mail „" + mail.Subject + "“ aus dem Postausgang wird erneut versendet...";
        result = Deliver(order, progress, !dialogue.Started(), [&] { return dialogue.Send(mail.Mail); });
    }
    mail = {};
    --FHeld;
    Settle(result, attempt, *claimed);
    return attempt;
}

// POP3 before SMTP when it is asked for, once before a dialogue, then the progress entry and the mail;
// every failure is logged.
TMailResult TMailTransport::Deliver(const TMailOrder& order, const std::string& progressText, bool popFirst,
                                    const std::function<TMailResult()>& sendSmtp) {
    if (popFirst && order.Servers.PopBeforeSmtp) {
        emit LogEntry(lkInfo, QStringLiteral("POP3 before SMTP..."));
        TMailResult error;
        try {
            error = Pop3LogInApart(Pop3Connection(order.Servers), order.Timeouts, FAbort);
        } catch (const std::exception& e) {
            error = TMailError{e.what()};
        }
        if (error)
            emit LogEntry(lkError, QStringLiteral("Fehler beim Mailversand (POP3): ") + Text(error->Text));
    }
    emit LogEntry(lkInfo, Text(progressText));
    TMailResult error;
    try {
        error = sendSmtp();
    } catch (const std::exception& e) {
        error = TMailError{e.what()};
    }
    if (error)
        emit LogEntry(lkError, QStringLiteral("Fehler beim Mailversand (SMTP): ") + Text(error->Text));
    return error;
}

// The path of the kept mail; empty when there is no outbox or the mail cannot be put there, and it is
// then tried once.
std::string TMailTransport::StoreMail(const std::string& outbox, const TOutboxMail& mail) {
    if (outbox.empty())
        return {};
    try {
        return StoreInOutbox(outbox, mail);
    } catch (const std::exception& e) {
        emit LogEntry(lkWarning, QStringLiteral("Die Mail „%1“ kann nicht im Postausgang abgelegt werden: %2")
                                     .arg(Text(mail.Subject), Text(e.what())));
        return {};
    }
}

// The outbox keeps a mail that may still go out, given back for its next attempt; every other attempt is
// over with its file, which goes before anyone could read it again.
void TMailTransport::Settle(const TMailResult& result, TMailAttempt& attempt, const std::string& claimed) {
    attempt.Error = result ? result->Text : std::string();
    attempt.Outcome = !result                                                      ? TMailOutcome::Sent
                      : claimed.empty() || (result->Permanent && !result->Fixable) ? TMailOutcome::Lost
                      : result->Permanent                                          ? TMailOutcome::Held
                                                                                   : TMailOutcome::Kept;
    if (claimed.empty())
        return;
    std::error_code error;
    const bool stays = attempt.Outcome == TMailOutcome::Kept || attempt.Outcome == TMailOutcome::Held;
    if (stays)
        std::filesystem::rename(claimed, attempt.File, error);
    else
        std::filesystem::remove(claimed, error);
    if (error)
        emit LogEntry(lkWarning, QStringLiteral("Die Datei „%1“ im Postausgang kann nicht %2 werden: %3")
                                     .arg(Text(claimed),
                                          stays ? QStringLiteral("zurückgelegt") : QStringLiteral("gelöscht"),
                                          Text(error.message())));
}

std::vector<TLoadedAttachment>
TMailTransport::LoadAttachments(const std::vector<TMailAttachment>& attachments) {
    std::vector<TLoadedAttachment> loaded;
    for (const TMailAttachment& attachment : attachments) {
        std::error_code error;
        if (!std::filesystem::exists(attachment.Path, error))
            continue;
        try {
            loaded.push_back({attachment.ShownName, ReadWholeFile(attachment.Path)});
        } catch (const std::system_error& failure) {
            emit LogEntry(lkWarning,
                          QStringLiteral("Anhang „%1“ kann nicht gelesen werden und wird weggelassen: %2")
                              .arg(Text(attachment.Path), Text(failure.code().message())));
        }
    }
    return loaded;
}

void TMailTransport::DeleteScreenShot(const std::string& path) {
    if (path.empty())
        return;
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
        emit LogEntry(lkWarning, QStringLiteral("Bildschirmfoto „%1“ kann nicht gelöscht werden: %2")
                                     .arg(Text(path), Text(error.message())));
}

} // namespace vmc
