/*
 * Delivers mail orders on a worker thread that the constructor starts and Shutdown joins. Queue
 * hands an order over under FMutex; Work takes the orders out one at a time and handles each
 * without the lock. A new mail is built and stored in the outbox, a stored one is loaded from it;
 * both then go through Deliver for the server dialogues and Settle, which decides the outcome and
 * the fate of the outbox file. FStopping closes the queue, FAbort is handed to the running
 * dialogues, and FDone tells Shutdown that the worker has left its loop.
 */
#include "vmc_mailtransport.h"

#include "vmc_scramble.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

namespace vmc {
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

std::string SystemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The whole file, or the system's reason why it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SystemReason(errno);
    char buffer[65536];
    std::optional<std::string> error;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The reason is taken before close, which may change errno. After a failure in the middle
        // of the file, data holds the part read so far, and the caller must discard it.
        if (n < 0)
            error = SystemReason(errno);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return error;
}

// Without the log-in switched on, no user name or password leaves the program.
TMailConnection SmtpConnection(const TMailServers& servers) {
    if (!servers.SmtpAuth)
        return {servers.SmtpHost, servers.Encryption, {}, {}, servers.CaFile};
    return {servers.SmtpHost, servers.Encryption, servers.SmtpUser, UnscrambleFromHex(servers.SmtpPassword),
            servers.CaFile};
}

// SmtpAuth has no say here: the log-in is the whole purpose of the POP3 dialogue, so user and
// password are always passed.
TMailConnection Pop3Connection(const TMailServers& servers) {
    return {servers.Pop3Host, servers.Encryption, servers.Pop3User, UnscrambleFromHex(servers.Pop3Password),
            servers.CaFile};
}

} // namespace

// The values are matched by position, so their order must follow the fields of TMailServers; two
// swapped strings would still compile. Passwords stay scrambled in the copy.
TMailServers MailServers(const TJobStorage& settings) {
    return {settings.SmtpHost,     settings.SmtpEncryption,
            settings.SmtpAuth,     settings.SmtpUser,
            settings.SmtpPassword, settings.PopBeforeSmtp,
            settings.Pop3Host,     settings.Pop3User,
            settings.Pop3Password, {}};
}

TMailTransport::TMailTransport(QObject* parent) : QObject(parent) {
    // Started in the body, when all members the worker uses have been initialised.
    FWorker = std::thread(&TMailTransport::Work, this);
}

TMailTransport::~TMailTransport() {
    // With no grace, a worker that is not done yet is told to abort at once. The join inside must
    // happen before the members are destroyed, and destroying a joinable std::thread would end the
    // program.
    Shutdown(std::chrono::milliseconds(0));
}

bool TMailTransport::Queue(TMailOrder order) {
    {
        std::lock_guard lock(FMutex);
        // Once stopping, the worker may already have left its loop, and an order accepted now
        // would never be handled.
        if (FStopping)
            return false;
        FQueue.push_back(std::move(order));
    }
    FChanged.notify_all();
    return true;
}

// FStopping only closes the queue; the worker still handles what is in it. If FDone is not set
// within grace, FAbort is raised, yet the remaining orders still pass through Handle, so new mails
// among them are still put into the outbox and each order gets its Finished signal. A second call
// finds FDone set and nothing to join.
void TMailTransport::Shutdown(std::chrono::milliseconds grace) {
    std::unique_lock lock(FMutex);
    FStopping = true;
    FChanged.notify_all();
    if (!FChanged.wait_for(lock, grace, [this] { return FDone; }))
        FAbort = true;
    // The worker needs FMutex to take orders and to set FDone, so joining with the lock held would
    // deadlock.
    lock.unlock();
    if (FWorker.joinable())
        FWorker.join();
}

void TMailTransport::Work() {
    for (;;) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        // An empty queue after the wait means that FStopping is set. Since the queue is tested and
        // not the flag, orders queued before the shutdown are still worked off.
        if (FQueue.empty())
            break;
        const TMailOrder order = std::move(FQueue.front());
        FQueue.pop_front();
        // Sending can take long; without the lock, Queue and Shutdown can go on meanwhile.
        lock.unlock();
        Handle(order);
    }
    std::lock_guard lock(FMutex);
    FDone = true;
    FChanged.notify_all();
}

void TMailTransport::Handle(const TMailOrder& order) {
    emit Finished(order.StoredFile.empty() ? SendNew(order) : SendStored(order));
}

// An invalid address or an error while building becomes a permanent refusal. The mail then never
// exists, is not stored, and ends as Lost, but it still goes through Deliver so that the error is
// logged like a failed dialogue.
TMailAttempt TMailTransport::SendNew(const TMailOrder& order) {
    TMailAttempt attempt{order.Id, TMailOutcome::Lost, {}, order.Mail.Subject, order.Date, {}};
    TMailResult refused;
    std::optional<TOutgoingMail> mail;
    try {
        if (const auto error = AddressError(order.Mail))
            refused = TMailError{*error, true};
        else
            mail = BuildOutgoingMail(order.Mail, LoadAttachments(order.Mail.Attachments), order.Date);
    } catch (const std::exception& e) {
        refused = TMailError{e.what(), true};
    }
    // Stored before the first attempt, so that the mail survives a program that ends during the
    // dialogue.
    if (mail)
        attempt.File = Keep(order.Outbox, {order.Date, order.Mail.Subject, *mail});
    const TMailResult result = Deliver(order, order.ProgressText, [&]() -> TMailResult {
        return refused ? refused : SendSmtp(SmtpConnection(order.Servers), *mail, order.Timeouts, FAbort);
    });
    // Deleted whatever the result was, and before Handle emits Finished.
    DeleteScreenShot(order.Mail.ScreenShotFile);
    Settle(result, attempt);
    return attempt;
}

TMailAttempt TMailTransport::SendStored(const TMailOrder& order) {
    TOutboxMail stored;
    try {
        stored = LoadFromOutbox(order.StoredFile);
    } catch (const std::exception& e) {
        // Set aside, so that it is not tried at every start again.
        std::error_code ignored;
        std::filesystem::rename(order.StoredFile, order.StoredFile + ".defekt", ignored);
        emit LogEntry(lkError, QStringLiteral("Die Mail \"%1\" im Postausgang kann nicht gelesen werden: %2")
                                   .arg(Text(order.StoredFile), Text(e.what())));
        return {order.Id, TMailOutcome::Lost, {}, {}, 0, e.what()};
    }
    // File names the existing outbox file, so Settle removes it or leaves it there; Queued keeps
    // the time stored with the mail, not that of this attempt.
    TMailAttempt attempt{order.Id, TMailOutcome::Lost, order.StoredFile, stored.Subject, stored.Queued, {}};
    const std::string progress =
        "Die Mail \"" + stored.Subject + "\" aus dem Postausgang wird erneut versendet...";
    const TMailResult result = Deliver(order, progress, [&] {
        return SendSmtp(SmtpConnection(order.Servers), stored.Mail, order.Timeouts, FAbort);
    });
    Settle(result, attempt);
    return attempt;
}

// POP3 before SMTP when it is asked for, then the progress entry and the SMTP dialogue; every failure is
// logged.
TMailResult TMailTransport::Deliver(const TMailOrder& order, const std::string& progressText,
                                    const std::function<TMailResult()>& sendSmtp) {
    // A failed POP3 log-in is only logged, and SMTP is tried all the same; the result returned is
    // that of SMTP alone.
    if (order.Servers.PopBeforeSmtp) {
        emit LogEntry(lkInfo, QStringLiteral("POP3 before SMTP..."));
        TMailResult error;
        try {
            error = Pop3LogIn(Pop3Connection(order.Servers), order.Timeouts, FAbort);
        } catch (const std::exception& e) {
            error = TMailError{e.what()};
        }
        if (error)
            emit LogEntry(lkError, QStringLiteral("Fehler beim Mailversand (POP3): ") + Text(error->Text));
    }
    emit LogEntry(lkInfo, Text(progressText));
    TMailResult error;
    // An exception must not leave the worker's thread function, which would end the program, so it
    // is turned into an error like one reported by the server.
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
std::string TMailTransport::Keep(const std::string& outbox, const TOutboxMail& mail) {
    if (outbox.empty())
        return {};
    try {
        return StoreInOutbox(outbox, mail);
    } catch (const std::exception& e) {
        emit LogEntry(lkWarning,
                      QStringLiteral("Die Mail \"%1\" kann nicht im Postausgang abgelegt werden: %2")
                          .arg(Text(mail.Subject), Text(e.what())));
        return {};
    }
}

// The outbox keeps a mail that may still go out; every other attempt is over with its file.
void TMailTransport::Settle(const TMailResult& result, TMailAttempt& attempt) {
    // Without an outbox file the outcome is Sent or Lost. With one, a temporary error gives Kept
    // and leaves the file, while success or a permanent error removes it. A removal that fails is
    // logged but does not change the outcome.
    attempt.Error = result ? result->Text : std::string();
    attempt.Outcome = result ? TMailOutcome::Lost : TMailOutcome::Sent;
    if (attempt.File.empty())
        return;
    if (result && !result->Permanent) {
        attempt.Outcome = TMailOutcome::Kept;
        return;
    }
    std::error_code error;
    std::filesystem::remove(attempt.File, error);
    if (error)
        emit LogEntry(lkWarning,
                      QStringLiteral("Die Datei \"%1\" im Postausgang kann nicht gelöscht werden: %2")
                          .arg(Text(attempt.File), Text(error.message())));
}

std::vector<TLoadedAttachment>
TMailTransport::LoadAttachments(const std::vector<TMailAttachment>& attachments) {
    std::vector<TLoadedAttachment> loaded;
    for (const TMailAttachment& attachment : attachments) {
        std::error_code error;
        // A missing file is skipped without a word, one that exists but cannot be read with a
        // warning; the mail goes out with the rest, in the given order.
        if (!std::filesystem::exists(attachment.Path, error))
            continue;
        TLoadedAttachment file{attachment.ShownName, {}};
        if (const auto reason = ReadWholeFile(attachment.Path, file.Data)) {
            emit LogEntry(lkWarning,
                          QStringLiteral("Anhang \"%1\" kann nicht gelesen werden und wird weggelassen: %2")
                              .arg(Text(attachment.Path), Text(*reason)));
            continue;
        }
        loaded.push_back(std::move(file));
    }
    return loaded;
}

// A file that is already gone is not an error for remove, so it causes no warning.
void TMailTransport::DeleteScreenShot(const std::string& path) {
    if (path.empty())
        return;
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
        emit LogEntry(lkWarning, QStringLiteral("Bildschirmfoto \"%1\" kann nicht gelöscht werden: %2")
                                     .arg(Text(path), Text(error.message())));
}

} // namespace vmc
