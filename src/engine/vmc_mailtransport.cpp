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

TMailConnection Pop3Connection(const TMailServers& servers) {
    return {servers.Pop3Host, servers.Encryption, servers.Pop3User, UnscrambleFromHex(servers.Pop3Password),
            servers.CaFile};
}

} // namespace

TMailServers MailServers(const TJobStorage& settings) {
    return {settings.SmtpHost,     settings.SmtpEncryption,
            settings.SmtpAuth,     settings.SmtpUser,
            settings.SmtpPassword, settings.PopBeforeSmtp,
            settings.Pop3Host,     settings.Pop3User,
            settings.Pop3Password, {}};
}

TMailTransport::TMailTransport(QObject* parent) : QObject(parent) {
    FWorker = std::thread(&TMailTransport::Work, this);
}

TMailTransport::~TMailTransport() {
    Shutdown(std::chrono::milliseconds(0));
}

bool TMailTransport::Queue(TMailOrder order) {
    {
        std::lock_guard lock(FMutex);
        if (FStopping)
            return false;
        FQueue.push_back(std::move(order));
    }
    FChanged.notify_all();
    return true;
}

void TMailTransport::Shutdown(std::chrono::milliseconds grace) {
    std::unique_lock lock(FMutex);
    FStopping = true;
    FChanged.notify_all();
    if (!FChanged.wait_for(lock, grace, [this] { return FDone; }))
        FAbort = true;
    lock.unlock();
    if (FWorker.joinable())
        FWorker.join();
}

void TMailTransport::Work() {
    for (;;) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        if (FQueue.empty())
            break;
        const TMailOrder order = std::move(FQueue.front());
        FQueue.pop_front();
        lock.unlock();
        Handle(order);
    }
    std::lock_guard lock(FMutex);
    FDone = true;
    FChanged.notify_all();
}

void TMailTransport::Handle(const TMailOrder& order) {
    const bool sent = SendWithPop3(order, LoadAttachments(order.Mail.Attachments));
    DeleteScreenShot(order.Mail.ScreenShotFile);
    emit Finished(sent);
}

std::vector<TLoadedAttachment>
TMailTransport::LoadAttachments(const std::vector<TMailAttachment>& attachments) {
    std::vector<TLoadedAttachment> loaded;
    for (const TMailAttachment& attachment : attachments) {
        std::error_code error;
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

bool TMailTransport::SendWithPop3(const TMailOrder& order, std::vector<TLoadedAttachment> attachments) {
    const TMailServers& servers = order.Servers;
    if (servers.PopBeforeSmtp) {
        emit LogEntry(lkInfo, QStringLiteral("POP3 before SMTP..."));
        TMailResult error;
        try {
            error = Pop3LogIn(Pop3Connection(servers), order.Timeouts, FAbort);
        } catch (const std::exception& e) {
            error = TMailError{e.what()};
        }
        if (error)
            emit LogEntry(lkError, QStringLiteral("Fehler beim Mailversand (POP3): ") + Text(error->Text));
    }
    emit LogEntry(lkInfo, QString::fromStdString(order.ProgressText));
    TMailResult error;
    try {
        if (const auto refused = AddressError(order.Mail))
            error = TMailError{*refused, true};
        else
            error = SendSmtp(SmtpConnection(servers),
                             BuildOutgoingMail(order.Mail, std::move(attachments), order.Date),
                             order.Timeouts, FAbort);
    } catch (const std::exception& e) {
        error = TMailError{e.what()};
    }
    if (error)
        emit LogEntry(lkError, QStringLiteral("Fehler beim Mailversand (SMTP): ") + Text(error->Text));
    return !error;
}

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
