/*
 * Keeps passwords as entries of the Secret Service, found again by their attributes rather than by
 * a stored path. Requests pass through Call, which turns an error reply into ESecretError. Writing
 * goes from the default collection through Unlock to CreateItem, reading from Search to GetSecret.
 * Both hand over a session, which is opened at first use and shared by later calls of the same
 * store.
 */
#include "vmc_secretstore.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMap>

#include <atomic>
#include <mutex>

namespace vmc::secrets {

// The secret as the service hands it over: its session, the algorithm's parameters, the value, the type.
struct TDBusSecret {
    // The members stand in the order of the D-Bus structure (oayays); both operators below must
    // keep to it.
    QDBusObjectPath Session;
    QByteArray Parameters;
    QByteArray Value;
    QString ContentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TDBusSecret& secret) {
    argument.beginStructure();
    argument << secret.Session << secret.Parameters << secret.Value << secret.ContentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusSecret& secret) {
    argument.beginStructure();
    argument >> secret.Session >> secret.Parameters >> secret.Value >> secret.ContentType;
    argument.endStructure();
    return argument;
}

} // namespace vmc::secrets

// Lets a QVariant carry the structure. The macro specialises a Qt template, so it stands at global
// scope, outside both namespace blocks.
Q_DECLARE_METATYPE(vmc::secrets::TDBusSecret)

namespace vmc {
namespace {

using secrets::TDBusSecret;
using TAttributes = QMap<QString, QString>;

const QString Service = QStringLiteral("org.freedesktop.secrets");
const QString ServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString CollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString ItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
// The service returns this path where no prompt is needed, and also from ReadAlias when the alias
// names no collection.
const QString NoPrompt = QStringLiteral("/");

// QtDBus can only marshal the structure and the attribute map once they are registered. Stores may
// be made on several threads; call_once lets the others wait until both types are known.
void RegisterTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<TDBusSecret>();
        qDBusRegisterMetaType<TAttributes>();
    });
}

// The session bus as libdbus finds it: the address in the environment, else the socket in the runtime
// folder.
QString SessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR=/run/user/1000 this gives unix:path=/run/user/1000/bus, provided the
    // socket exists. An empty result tells Connect that there is no bus to try.
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

// Qt keeps connections by name for the whole process. Under a shared name, two stores would use
// one connection and the first to end would close it for the other.
QString NextConnectionName() {
    static std::atomic<int> count = 0;
    return QStringLiteral("vmc-secrets-") + QString::number(++count);
}

bool Connect(const QString& name) {
    const QString address = SessionBusAddress();
    return !address.isEmpty() && QDBusConnection::connectToBus(address, name).isConnected();
}

// Errors that mean nobody answered, time-outs and a failed start of the service included. They set
// NoService, on which TPasswordKeeper::Settle leaves the passwords scrambled without a warning.
bool NoServiceError(const QString& name) {
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
           name == QLatin1String("org.freedesktop.DBus.Error.TimedOut") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ChildExited") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ExecFailed");
}

QString AccountName(TSecretAccount account) {
    return account == TSecretAccount::Smtp ? QStringLiteral("smtp") : QStringLiteral("pop3");
}

// These three attributes are an entry's identity: Store writes them and Search asks for the same
// ones, so a changed key or value would hide existing entries. The label with user and host is not
// part of them.
TAttributes Attributes(const std::string& ref, TSecretAccount account) {
    return {{QStringLiteral("application"), QStringLiteral("velmorCron")},
            {QStringLiteral("velmorcron-ref"), QString::fromStdString(ref)},
            {QStringLiteral("velmorcron-account"), AccountName(account)}};
}

// An index past the end of the reply yields an empty path, not an error; callers that compare with
// NoPrompt then treat it as a failure.
QDBusObjectPath PathArgument(const QDBusMessage& reply, int index) {
    return qdbus_cast<QDBusObjectPath>(reply.arguments().value(index));
}

} // namespace

TSecretStore::TSecretStore(std::chrono::milliseconds timeout)
    : FName(NextConnectionName()), FTimeoutMSecs(static_cast<int>(timeout.count())) {
    RegisterTypes();
    if (!Connect(FName)) {
        // The destructor does not run when the constructor throws, so the connection's name is
        // given up here.
        QDBusConnection::disconnectFromBus(FName);
        throw ESecretError("keine Sitzung (D-Bus) erreichbar", true);
    }
}

// Closing the connection ends the session with the service too.
TSecretStore::~TSecretStore() {
    QDBusConnection::disconnectFromBus(FName);
}

QDBusMessage TSecretStore::Call(const QString& path, const QString& interface, const QString& method,
                                const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, path, interface, method);
    call.setArguments(arguments);
    // Blocks without running an event loop. The time-out holds for one call only: the first Store
    // makes four (ReadAlias, Unlock, OpenSession, CreateItem) and can take almost 20 seconds at
    // the default 5.
    const QDBusMessage reply = QDBusConnection(FName).call(call, QDBus::Block, FTimeoutMSecs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const bool noService = NoServiceError(reply.errorName());
        const QString reason = noService
                                   ? QStringLiteral("kein Schlüsselbund (Secret Service) antwortet")
                                   : QStringLiteral("der Schlüsselbund meldet: ") + reply.errorMessage();
        throw ESecretError(reason.toStdString(), noService);
    }
    return reply;
}

// The reply holds the algorithm's output first and the session's path second. When Call throws,
// FSession stays empty and the next use tries again. QDBusVariant is needed because the method
// expects a variant, not a bare string.
QDBusObjectPath TSecretStore::Session() {
    if (FSession.path().isEmpty()) {
        const QDBusMessage reply =
            Call(ServicePath, ServiceInterface, QStringLiteral("OpenSession"),
                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        FSession = PathArgument(reply, 1);
    }
    return FSession;
}

QDBusObjectPath TSecretStore::DefaultCollection() {
    const QDBusObjectPath collection = PathArgument(
        Call(ServicePath, ServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")}), 0);
    if (collection.path().isEmpty() || collection.path() == NoPrompt)
        throw ESecretError("der Schlüsselbund hat keine Standardsammlung", false);
    return collection;
}

// Nothing is unlocked that would need the user's password: the program asks for none.
void TSecretStore::Unlock(const QDBusObjectPath& object) {
    const QDBusMessage reply = Call(ServicePath, ServiceInterface, QStringLiteral("Unlock"),
                                    {QVariant::fromValue(QList<QDBusObjectPath>{object})});
    // An object that is already unlocked gives NoPrompt too. Any other path is a prompt that would
    // have to be run first, so the object is still locked.
    if (PathArgument(reply, 1).path() != NoPrompt)
        throw ESecretError("der Schlüsselbund ist gesperrt", false);
}

// Opening a session as well shows that the service accepts the "plain" algorithm, which Store
// depends on. Nothing is written.
void TSecretStore::Check() {
    Session();
    Unlock(DefaultCollection());
}

void TSecretStore::Store(const std::string& ref, TSecretAccount account, const std::string& label,
                         const std::string& secret) {
    const QDBusObjectPath collection = DefaultCollection();
    // Comes before CreateItem, so that no secret is sent to a collection that is still locked.
    Unlock(collection);
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), QString::fromStdString(label)},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
         QVariant::fromValue(Attributes(ref, account))}};
    // An empty secret is stored like any other; TPasswordKeeper::Keep relies on that to tell an
    // empty password from a missing entry.
    const TDBusSecret value{
        Session(), {}, QByteArray::fromStdString(secret), QStringLiteral("text/plain; charset=utf8")};
    // The final true replaces an entry with equal attributes, so moving passwords again under the
    // same reference leaves no duplicate.
    const QDBusMessage reply = Call(collection.path(), CollectionInterface, QStringLiteral("CreateItem"),
                                    {QVariant::fromValue(properties), QVariant::fromValue(value), true});
    if (PathArgument(reply, 1).path() != NoPrompt)
        throw ESecretError("der Schlüsselbund ist gesperrt", false);
}

// The service answers with two lists, unlocked matches first and locked ones second. Only the
// unlocked are returned; locked reports whether the second list had entries.
QList<QDBusObjectPath> TSecretStore::Search(const std::string& ref, TSecretAccount account, bool& locked) {
    const QDBusMessage reply = Call(ServicePath, ServiceInterface, QStringLiteral("SearchItems"),
                                    {QVariant::fromValue(Attributes(ref, account))});
    locked = !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(1)).isEmpty();
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
}

std::string TSecretStore::Lookup(const std::string& ref, TSecretAccount account) {
    bool locked = false;
    const QList<QDBusObjectPath> items = Search(ref, account, locked);
    // The flag matters only when no unlocked entry was found; it then picks the reason the user
    // reads.
    if (items.isEmpty())
        throw ESecretError(
            locked ? "der Schlüsselbund ist gesperrt" : "der Schlüsselbund kennt den Eintrag nicht", false);
    const QDBusMessage reply = Call(items.first().path(), ItemInterface, QStringLiteral("GetSecret"),
                                    {QVariant::fromValue(Session())});
    return qdbus_cast<TDBusSecret>(reply.arguments().value(0)).Value.toStdString();
}

// Needs no session, as no secret crosses the bus. Without a match the loop does nothing; a failing
// Delete throws and leaves the remaining matches in place.
void TSecretStore::Remove(const std::string& ref, TSecretAccount account) {
    bool locked = false;
    for (const QDBusObjectPath& item : Search(ref, account, locked))
        Call(item.path(), ItemInterface, QStringLiteral("Delete"));
}

} // namespace vmc
