// The desktop's Secret Service (org.freedesktop.secrets: GNOME Keyring, KWallet) on the user's session
// bus, spoken to directly over QtDBus: its calls carry their own time-outs, and no second event loop is
// needed. Every call blocks for at most the time-out, so a TSecretStore is used on worker threads only.
// The secrets cross the session bus unencrypted ("plain"); only the user's own processes can connect to it.
// Each store opens a connection of its own and closes it at its end, so a bus that went away or came
// later is found as it is now.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>

#include <chrono>
#include <stdexcept>
#include <string>

namespace vmc {

// Which of the program's passwords an entry holds.
enum class TSecretAccount { Smtp, Pop3 };

class ESecretError : public std::runtime_error {
public:
    ESecretError(const std::string& text, bool noService) : std::runtime_error(text), FNoService(noService) {}
    // No session bus, or no Secret Service on it answered in time: the program falls back to the job file.
    bool NoService() const { return FNoService; }

private:
    bool FNoService;
};

class TSecretStore {
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};

    // Connects to the session bus; throws ESecretError when there is none.
    explicit TSecretStore(std::chrono::milliseconds timeout = DefaultTimeout);
    ~TSecretStore();
    TSecretStore(const TSecretStore&) = delete;
    TSecretStore& operator=(const TSecretStore&) = delete;

    // Throws unless the service answers and its default collection can be written without asking the
    // user to unlock it.
    void Check();
    // Writes the secret under the reference, replacing what was there.
    void Store(const std::string& ref, TSecretAccount account, const std::string& label,
               const std::string& secret);
    // Throws when the entry is missing or locked.
    std::string Lookup(const std::string& ref, TSecretAccount account);
    // A missing entry is no fault.
    void Remove(const std::string& ref, TSecretAccount account);

private:
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments = {});
    QDBusObjectPath Session();
    QDBusObjectPath DefaultCollection();
    void Unlock(const QDBusObjectPath& object);
    QList<QDBusObjectPath> Search(const std::string& ref, TSecretAccount account, bool& locked);

    QString FName; // of the connection; no copy of it outlives the call that uses it
    int FTimeoutMSecs;
    QDBusObjectPath FSession;
};

} // namespace vmc
