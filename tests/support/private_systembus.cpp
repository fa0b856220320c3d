/*
 * Runs a dbus-daemon on a socket in a temporary folder and starts mock services on it as child
 * processes, each awaited until its name is on the bus. The constructor points the environment
 * variable at this bus before any mock starts, because the mocks inherit it. State changes are
 * blocking D-Bus calls to the running mocks over the test's own connection, while the program
 * under test gets a separate one. The destructor closes both connections, ends the mocks before
 * the daemon and restores the variable.
 */
#include "private_systembus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace vmc::test {
namespace {

const QString UPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString NmInterface = QStringLiteral("org.freedesktop.NetworkManager");

// Does nothing for a process that never started or has already been stopped, so the destructor may
// follow StopUPower or StopLogind. A process that ignores the polite request for 5 seconds is
// killed.
void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

// Failures are told only through FError. Both early returns come before the variable is changed.
TPrivateSystemBus::TPrivateSystemBus() {
    // Kept apart from the value, since qgetenv gives an empty array both for an unset variable and
    // for an empty one.
    FHadAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    FOldAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const QString config = FDir.filePath("bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        FError = "cannot write the bus configuration";
        return;
    }
    // The open policy lets the mocks own the service names and lets clients call them and receive
    // their signals.
    file.write("<busconfig><type>system</type><listen>unix:path=" + FDir.filePath("bus").toUtf8() +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow own=\"*\"/>"
               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>");
    file.close();
    // With --nofork the daemon stays this QProcess's child, so Stop reaches it. The printed
    // address is the sign that it is listening.
    FDaemon.start("dbus-daemon", {"--nofork", "--print-address", "--config-file=" + config});
    if (!FDaemon.waitForReadyRead(10000)) {
        FError = "dbus-daemon did not start";
        return;
    }
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", FAddress.toUtf8());
}

TPrivateSystemBus::~TPrivateSystemBus() {
    QDBusConnection::disconnectFromBus("vmc-test-system");
    QDBusConnection::disconnectFromBus("vmc-program-system");
    Stop(FUPower);
    Stop(FNetworkManager);
    Stop(FLogind);
    Stop(FDaemon);
    if (FHadAddress)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", FOldAddress);
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// Qt keeps connections by name, so repeated calls share one connection until the destructor
// disconnects it.
QDBusConnection TPrivateSystemBus::Program() const {
    return QDBusConnection::connectToBus(FAddress, "vmc-program-system");
}

QDBusConnection TPrivateSystemBus::Test() const {
    return QDBusConnection::connectToBus(FAddress, "vmc-test-system");
}

// A started process has not yet claimed its name, so the bus is asked every 20 ms for up to 10
// seconds. If the interpreter could not be started, the state is NotRunning and the loop ends at
// once.
bool TPrivateSystemBus::StartMock(QProcess& mock, const QString& service, const QStringList& arguments) {
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The distribution's Python, which has the package.
    mock.start("/usr/bin/python3", QStringList{"-m", "dbusmock", "--system"} + arguments);
    mock.waitForStarted();
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && mock.state() != QProcess::NotRunning) {
        if (Test().interface()->isServiceRegistered(service))
            return true;
        QThread::msleep(20);
    }
    FError = "python3-dbusmock did not offer " + service.toStdString();
    return false;
}

bool TPrivateSystemBus::StartUPower(bool onBattery) {
    return StartMock(FUPower, "org.freedesktop.UPower",
                     {"--template", "upower", "-p",
                      QStringLiteral("{\"OnBattery\": %1}").arg(onBattery ? "true" : "false")});
}

void TPrivateSystemBus::StopUPower() {
    Stop(FUPower);
}

bool TPrivateSystemBus::StartNetworkManager() {
    return StartMock(FNetworkManager, "org.freedesktop.NetworkManager", {"--template", "networkmanager"});
}

bool TPrivateSystemBus::StartLogind() {
    return StartMock(FLogind, "org.freedesktop.login1", {"--template", "logind"});
}

void TPrivateSystemBus::StopLogind() {
    Stop(FLogind);
}

// An error reply or one without arguments gives an empty list, the same as no inhibitors.
QStringList TPrivateSystemBus::Inhibitors() const {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "ListInhibitors");
    const QDBusMessage reply = Test().call(call);
    QStringList inhibitors;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return inhibitors;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        // The fields must be read in the order of the reply's structure; uid and pid are read but
        // left out of the text.
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        inhibitors << what + " " + who + " " + why + " " + mode;
    }
    list.endArray();
    return inhibitors;
}

void TPrivateSystemBus::Call(const QString& service, const QString& path, const QString& interface,
                             const QString& method, const QVariantList& arguments) const {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    Test().call(call);
}

void TPrivateSystemBus::SetOnBattery(bool onBattery) {
    QDBusMessage set = QDBusMessage::createMethodCall("org.freedesktop.UPower", UPowerPath,
                                                      "org.freedesktop.DBus.Properties", "Set");
    // Set expects a variant as its third argument; without the QDBusVariant the value would go out
    // as a plain boolean.
    set << QStringLiteral("org.freedesktop.UPower") << QStringLiteral("OnBattery")
        << QVariant::fromValue(QDBusVariant(onBattery));
    Test().call(set);
}

void TPrivateSystemBus::SetNetworkState(uint32_t state, uint32_t connectivity) {
    for (const auto& [method, value] :
         {std::pair{"SetGlobalConnectionState", state}, {"SetConnectivity", connectivity}}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(NmInterface, NmPath, "org.freedesktop.DBus.Mock", method);
        call << value;
        Test().call(call);
    }
}

void TPrivateSystemBus::SetMetered(uint32_t metered) {
    // The property is added once per bus. The first call also goes on to Set, so every call, first
    // or later, makes its change through the Properties interface.
    if (!FMeteredAdded) {
        QDBusMessage add =
            QDBusMessage::createMethodCall(NmInterface, NmPath, "org.freedesktop.DBus.Mock", "AddProperty");
        add << NmInterface << QStringLiteral("Metered") << QVariant::fromValue(QDBusVariant(metered));
        Test().call(add);
        FMeteredAdded = true;
    }
    QDBusMessage set =
        QDBusMessage::createMethodCall(NmInterface, NmPath, "org.freedesktop.DBus.Properties", "Set");
    set << NmInterface << QStringLiteral("Metered") << QVariant::fromValue(QDBusVariant(metered));
    Test().call(set);
}

} // namespace vmc::test
