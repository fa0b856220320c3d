/*
 * Keeps a local copy of one D-Bus object's properties. A full read (GetAll) ends in TakeAnswer,
 * which replaces the copy, while change signals end in OwnChange, which merges into it; both emit
 * Changed. Listen keeps the copy current through signals and owner changes, whereas ReadNow fills
 * it once, blocking, without subscribing to anything.
 */
#include "vmc_serviceprops.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace vmc {
namespace {

constexpr int AnswerTimeoutMSecs = 1000;
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

TServiceProperties::TServiceProperties(QString service, QString path, QString interface, QObject* parent)
    : QObject(parent), FService(std::move(service)), FPath(std::move(path)), FInterface(std::move(interface)),
      FBus(QString()) {}

QDBusMessage TServiceProperties::GetAllMessage() const {
    QDBusMessage call = QDBusMessage::createMethodCall(FService, FPath, PropertiesInterface, "GetAll");
    call << FInterface;
    return call;
}

void TServiceProperties::TakeAnswer(const QDBusMessage& reply) {
    // Any outcome ends the pending state, a failure too. An error reply, a timeout or the
    // default-made message passed in for a dead connection is not a ReplyMessage, so the old
    // properties are dropped.
    FPending = false;
    FAnswers = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    FProperties = FAnswers ? qdbus_cast<QVariantMap>(reply.arguments().constFirst()) : QVariantMap();
    emit Changed();
}

void TServiceProperties::Listen(const QDBusConnection& bus) {
    FBus = bus;
    // The signals are subscribed before the first read, so that a change made in between is not
    // missed.
    FBus.connect(FService, FPath, PropertiesInterface, "PropertiesChanged", this,
                 SLOT(StandardChange(QString, QVariantMap, QStringList)));
    FBus.connect(FService, FPath, FInterface, "PropertiesChanged", this, SLOT(OwnChange(QVariantMap)));
    // A service that starts or restarts later is read afresh; one that leaves the bus no longer answers.
    FOwner = new QDBusServiceWatcher(FService, FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(FOwner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (!owner.isEmpty())
                    ReadAll();
                else if (FAnswers) {
                    // The last known properties stay in FProperties here; only FAnswers tells that
                    // they no longer count.
                    FAnswers = false;
                    emit Changed();
                }
            });
    ReadAll();
}

void TServiceProperties::ReadAll() {
    if (!FBus.isConnected()) {
        TakeAnswer(QDBusMessage());
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(GetAllMessage(), AnswerTimeoutMSecs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        TakeAnswer(watcher->reply());
        // The watcher is the sender of the signal being handled, so it may not be deleted on the
        // spot.
        watcher->deleteLater();
    });
}

void TServiceProperties::ReadNow(const QDBusConnection& bus) {
    TakeAnswer(bus.isConnected() ? bus.call(GetAllMessage(), QDBus::Block, AnswerTimeoutMSecs)
                                 : QDBusMessage());
}

void TServiceProperties::StandardChange(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) {
    // The standard signal is shared by all interfaces of the object, so those of the others are
    // dropped.
    if (interface != FInterface)
        return;
    // Invalidated properties come by name without a value, so everything is read again; that read
    // also covers what is in changed.
    if (!invalidated.isEmpty()) {
        ReadAll();
        return;
    }
    OwnChange(changed);
}

void TServiceProperties::OwnChange(const QVariantMap& changed) {
    // The signal holds only what changed, so properties it does not name keep their values.
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it)
        FProperties.insert(it.key(), it.value());
    FAnswers = true;
    emit Changed();
}

} // namespace vmc
