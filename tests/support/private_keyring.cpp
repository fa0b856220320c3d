/*
 * Runs a dbus-daemon and, on request, a gnome-keyring-daemon as child processes in a temporary
 * folder and points this process's session bus variable at them. The bus comes first because its
 * printed address is what the keyring needs; the variable changes once everything asked for is up.
 * The keyring is reached over short-lived connections, both to poll until it is ready and to lock
 * it. The variable belongs to the whole process, so nested objects must end in reverse order for
 * the right value to come back.
 */
#include "private_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <functional>

namespace vmc::test {
namespace {

// The limit for each single wait during start, not for the start as a whole.
constexpr int StartMSecs = 10000;
const char* const AddressVariable = "DBUS_SESSION_BUS_ADDRESS";

// The condition is tried before the clock is looked at, so one that already holds returns at once.
// A condition that blocks can overrun the limit by its own duration.
bool WaitFor(const std::function<bool()>& ready) {
    QElapsedTimer waited;
    waited.start();
    while (!ready()) {
        if (waited.elapsed() > StartMSecs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Uses a named connection of its own, because Qt keeps the one from sessionBus() for the life of
// the process. Connecting again under a name still in use would return the old connection, so the
// name is given up after each call; the next bus has another address.
QDBusMessage CallKeyring(const QByteArray& address, const QString& method, const QList<QVariant>& arguments) {
    const QString name = QStringLiteral("vmc-test-keyring");
    QDBusConnection::connectToBus(QString::fromUtf8(address), name);
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                       "org.freedesktop.Secret.Service", method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection(name).call(call, QDBus::Block, 2000);
    QDBusConnection::disconnectFromBus(name);
    return reply;
}

// The keyring made by --unlock has become the default collection.
bool KeyringReady(const QByteArray& address) {
    // The service answers "/" when no collection has the alias. Until it is on the bus the call
    // yields an error message instead, which also counts as not ready.
    const QDBusMessage reply = CallKeyring(address, "ReadAlias", {QStringLiteral("default")});
    return reply.type() == QDBusMessage::ReplyMessage &&
           qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path() != "/";
}

void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(3000);
}

} // namespace

// On a failed start the variable keeps its old value and FError holds the reason, so callers have
// to check Error() first.
TPrivateBus::TPrivateBus(bool withKeyring)
    : FOldAddress(qgetenv(AddressVariable)), FHadAddress(qEnvironmentVariableIsSet(AddressVariable)) {
    if (!StartBus() || (withKeyring && !StartKeyring()))
        return;
    qputenv(AddressVariable, FAddress);
}

TPrivateBus::~TPrivateBus() {
    // The flag tells a variable that was unset from one that was empty; qgetenv returns an empty
    // array for both.
    if (FHadAddress)
        qputenv(AddressVariable, FOldAddress);
    else
        qunsetenv(AddressVariable);
    // The keyring is a client of the bus, so it goes first. Both are gone before FDir, destroyed
    // after this body, removes their folder.
    Stop(FKeyring);
    Stop(FBus);
}

bool TPrivateBus::StartBus() {
    const QString run = FDir.filePath("run");
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(FDir.filePath("bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        FError = "bus.conf kann nicht geschrieben werden";
        return false;
    }
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir=" +
                 run.toUtf8() +
                 "</listen><auth>EXTERNAL</auth>"
                 "<policy context=\"default\"><allow send_destination=\"*\"/><allow "
                 "receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                 "</busconfig>\n");
    config.close();
    // With --nofork the daemon stays the process that QProcess knows and Stop can end. The socket
    // gets a generated name below the run folder, so the address is known only from the printed
    // line.
    FBus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
    // The address may arrive in pieces; the newline marks it as complete.
    if (!FBus.waitForStarted(StartMSecs) || !WaitFor([this] {
            FBus.waitForReadyRead(100);
            FAddress += FBus.readAllStandardOutput();
            return FAddress.contains('\n');
        })) {
        FError = "dbus-daemon startet nicht: " + FBus.errorString().toStdString();
        return false;
    }
    FAddress = FAddress.trimmed();
    return true;
}

bool TPrivateBus::StartKeyring() {
    // Starts from an empty environment, so the daemon sees the temporary home and the private bus
    // and nothing of the user's session.
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    environment.insert("HOME", FDir.filePath("home"));
    environment.insert("XDG_DATA_HOME", FDir.filePath("data"));
    environment.insert("XDG_RUNTIME_DIR", FDir.filePath("run"));
    environment.insert(AddressVariable, QString::fromUtf8(FAddress));
    FKeyring.setProcessEnvironment(environment);
    FKeyring.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--foreground"});
    if (!FKeyring.waitForStarted(StartMSecs)) {
        FError = "gnome-keyring-daemon startet nicht: " + FKeyring.errorString().toStdString();
        return false;
    }
    FKeyring.write("Schluesselbund-der-Tests");
    FKeyring.waitForBytesWritten(StartMSecs);
    // The daemon reads the password up to the end of its input, so without closing the channel it
    // would go on waiting.
    FKeyring.closeWriteChannel();
    if (!WaitFor([this] { return KeyringReady(FAddress); })) {
        FError = "gnome-keyring-daemon meldet keinen Schlüsselbund: " +
                 FKeyring.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

bool TPrivateBus::LockKeyring() {
    const QDBusMessage reply = CallKeyring(FAddress, "Lock",
                                           {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(
                                               "/org/freedesktop/secrets/collection/login")})});
    return reply.type() == QDBusMessage::ReplyMessage;
}

TNoBus::TNoBus()
    : FOldAddress(qgetenv(AddressVariable)), FHadAddress(qEnvironmentVariableIsSet(AddressVariable)) {
    // Merely unsetting the variable would not do: D-Bus clients then look for a bus at a default
    // place.
    qputenv(AddressVariable, "unix:path=/nonexistent/velmorcron-test/bus");
}

TNoBus::~TNoBus() {
    if (FHadAddress)
        qputenv(AddressVariable, FOldAddress);
    else
        qunsetenv(AddressVariable);
}

} // namespace vmc::test
