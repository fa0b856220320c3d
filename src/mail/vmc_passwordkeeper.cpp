#include "vmc_passwordkeeper.h"

#include "vmc_scramble.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUuid>

#include <utility>

namespace vmc {
namespace {

// One worker for every keeper of the program, so that a move and a later one never overtake each other. It
// belongs to the application object, whose end waits for a question still under way while D-Bus is still
// there; a pool ended with the program's statics would tear down under a running question.
QThreadPool& KeyringWorker() {
    static QThreadPool* const worker = [] {
        auto* pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return *worker;
}

std::string AccountText(TSecretAccount account) {
    return account == TSecretAccount::Smtp ? "SMTP" : "POP3";
}

// What the user sees in the keyring's own program; no secret.
std::string Label(TSecretAccount account, const std::string& user, const std::string& host) {
    return "velmorCron: " + AccountText(account) + "-Passwort (" + user + "@" + host + ")";
}

std::string NewRef() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace

std::string LookUpPassword(const std::string& ref, TSecretAccount account) {
    try {
        return TSecretStore().Lookup(ref, account);
    } catch (const ESecretError& e) {
        throw std::runtime_error(
            "Das " + AccountText(account) +
            "-Passwort kann nicht aus dem Schlüsselbund (Secret Service) gelesen werden: " + e.what());
    }
}

// An empty password is kept as well, so that a missing entry always means a fault.
void TPasswordKeeper::Keep(TJobStorage& storage, const std::string& formerRef) {
    if (!storage.PasswordRef.empty())
        return;
    const TMailPasswords plain{UnscrambleFromHex(storage.SmtpPassword),
                               UnscrambleFromHex(storage.Pop3Password)};
    const bool none = plain.Smtp.empty() && plain.Pop3.empty();
    if (none && formerRef.empty())
        return;
    const std::string ref = formerRef.empty() ? NewRef() : formerRef;
    const std::string smtpLabel = Label(TSecretAccount::Smtp, storage.SmtpUser, storage.SmtpHost);
    const std::string pop3Label = Label(TSecretAccount::Pop3, storage.Pop3User, storage.Pop3Host);
    const TMailPasswords scrambled{storage.SmtpPassword, storage.Pop3Password};
    Aside(
        [=] {
            TSecretStore store;
            if (none) {
                store.Remove(ref, TSecretAccount::Smtp);
                store.Remove(ref, TSecretAccount::Pop3);
            } else {
                store.Store(ref, TSecretAccount::Smtp, smtpLabel, plain.Smtp);
                store.Store(ref, TSecretAccount::Pop3, pop3Label, plain.Pop3);
            }
            return TKeyringAnswer{true, false, {}, {}};
        },
        [this, &storage, scrambled, ref, none](const TKeyringAnswer& answer) {
            emit KeepDone(!none && Settle(storage, scrambled, ref, answer));
        });
}

// Passwords the user changed while they were being moved stay as they are; their own move follows.
bool TPasswordKeeper::Settle(TJobStorage& storage, const TMailPasswords& moved, const std::string& ref,
                             const TKeyringAnswer& answer) {
    if (!answer.Ok) {
        if (!answer.NoService)
            emit LogEntry(lkWarning,
                          QStringLiteral("Die Mail-Passwörter bleiben verschleiert in der Aufgabendatei: ") +
                              answer.Error);
        return false;
    }
    if (!storage.PasswordRef.empty() || storage.SmtpPassword != moved.Smtp ||
        storage.Pop3Password != moved.Pop3)
        return false;
    storage.PasswordRef = ref;
    storage.SmtpPassword.clear();
    storage.Pop3Password.clear();
    emit LogEntry(lkInfo,
                  QStringLiteral("Die Mail-Passwörter liegen jetzt im Schlüsselbund (Secret Service); "
                                 "die Aufgabendatei enthält nur noch einen Verweis darauf."));
    return true;
}

void TPasswordKeeper::Read(const std::string& ref) {
    Aside(
        [ref] {
            TSecretStore store;
            TKeyringAnswer answer{true, false, {}, {}};
            answer.Passwords.Smtp = store.Lookup(ref, TSecretAccount::Smtp);
            answer.Passwords.Pop3 = store.Lookup(ref, TSecretAccount::Pop3);
            return answer;
        },
        [this](const TKeyringAnswer& answer) { emit ReadDone(answer); });
}

void TPasswordKeeper::Check() {
    Aside(
        [] {
            TSecretStore().Check();
            return TKeyringAnswer{true, false, {}, {}};
        },
        [this](const TKeyringAnswer& answer) { emit Checked(answer); });
}

void TPasswordKeeper::Aside(std::function<TKeyringAnswer()> work,
                            std::function<void(const TKeyringAnswer&)> done) {
    auto* relay = new TKeyringRelay;
    connect(relay, &TKeyringRelay::Answered, this, std::move(done));
    KeyringWorker().start([relay, work = std::move(work)] {
        TKeyringAnswer answer;
        try {
            answer = work();
        } catch (const ESecretError& e) {
            answer.NoService = e.NoService();
            answer.Error = QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            answer.Error = QString::fromStdString(e.what());
        }
        emit relay->Answered(answer);
        relay->deleteLater();
    });
}

} // namespace vmc
