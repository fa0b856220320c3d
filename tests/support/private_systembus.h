// A system bus of the test's own (dbus-daemon) with the desktop's services on it as python3-dbusmock's
// templates play them: UPower, NetworkManager and logind. Their state is changed as the real services change
// it, with the PropertiesChanged signals they send. While one lives, DBUS_SYSTEM_BUS_ADDRESS points at it, so
// a program started by the test finds it as its system bus.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>
#include <string>

namespace vmc::test {

class TPrivateSystemBus {
public:
    TPrivateSystemBus();
    ~TPrivateSystemBus();
    TPrivateSystemBus(const TPrivateSystemBus&) = delete;
    TPrivateSystemBus& operator=(const TPrivateSystemBus&) = delete;

    // Empty while everything runs, else why it could not start.
    const std::string& Error() const { return FError; }
    // A connection of the program under test.
    QDBusConnection Program() const;

    bool StartUPower(bool onBattery);
    void StopUPower();
    bool StartNetworkManager();
    bool StartLogind();
    void StopLogind();
    // logind's inhibitors as "what who why mode", one each, as ListInhibitors gives them.
    QStringList Inhibitors() const;
    // Through the Properties interface, as upowerd tells the change.
    void SetOnBattery(bool onBattery);
    // As NetworkManager changes its global state and connectivity (70 and 4 are "connected globally" and
    // "full"); Metered is a property the template lacks and is added first.
    void SetNetworkState(uint32_t state, uint32_t connectivity);
    void SetMetered(uint32_t metered);
    // Calls a method of a service on the bus and waits for its answer, as the test's own client.
    void Call(const QString& service, const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments) const;

private:
    bool StartMock(QProcess& mock, const QString& service, const QStringList& arguments);
    QDBusConnection Test() const;

    QTemporaryDir FDir;
    QProcess FDaemon;
    QProcess FUPower;
    QProcess FNetworkManager;
    QProcess FLogind;
    QString FAddress;
    QByteArray FOldAddress;
    bool FHadAddress = false;
    bool FMeteredAdded = false;
    std::string FError;
};

} // namespace vmc::test
