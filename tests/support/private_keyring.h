// A session bus of the test's own (dbus-daemon) and, on it, a real Secret Service: gnome-keyring-daemon
// with a login keyring made and unlocked for the test in a temporary home. While one lives, the program
// finds it as its session bus; at its end both daemons are stopped and the variable is as it was, so the
// user's own keyring is never touched.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace vmc::test {

class TPrivateBus {
public:
    // withKeyring: start the Secret Service on it as well.
    explicit TPrivateBus(bool withKeyring);
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    // Empty while everything runs, else why it could not start.
    const std::string& Error() const { return FError; }
    // Locks the default collection, as a desktop does when the keyring is locked by hand.
    bool LockKeyring();

private:
    bool StartBus();
    bool StartKeyring();

    QTemporaryDir FDir;
    QProcess FBus;
    QProcess FKeyring;
    QByteArray FAddress;
    QByteArray FOldAddress;
    bool FHadAddress = false;
    std::string FError;
};

// No session bus at all, as on a server: the address points where nothing listens.
class TNoBus {
public:
    TNoBus();
    ~TNoBus();
    TNoBus(const TNoBus&) = delete;
    TNoBus& operator=(const TNoBus&) = delete;

private:
    QByteArray FOldAddress;
    bool FHadAddress = false;
};

} // namespace vmc::test
