/*
 * Asks logind for a session's object without blocking and turns its property changes into one
 * signal. Listen sends the request, a valid answer leads to Watch, and from then on
 * PropertiesChanged keeps FLocked at the last reported state and emits Unlocked when it falls from
 * true to false.
 */
#include "vmc_sessionwatch.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vmc {
namespace {

const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

void TSessionWatcher::Listen(const QDBusConnection& bus, const QString& sessionId) {
    if (!bus.isConnected() || sessionId.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        Login1Service, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    call << sessionId;
    // As a child of this object the pending answer goes when the watcher goes, so no late reply
    // reaches a deleted object.
    auto* answer = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(call), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, bus, answer] {
        const QDBusPendingReply<QDBusObjectPath> reply = *answer;
        answer->deleteLater();
        // On an error reply nothing is subscribed and FWatching stays false.
        if (reply.isValid())
            Watch(bus, reply.value().path());
    });
}

void TSessionWatcher::Watch(QDBusConnection bus, const QString& path) {
    FWatching = bus.connect(Login1Service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
}

void TSessionWatcher::PropertiesChanged(const QString& interface, const QVariantMap& changed,
                                        const QStringList& /*invalidated*/) {
    const auto locked = changed.constFind(QStringLiteral("LockedHint"));
    if (interface != SessionInterface || locked == changed.constEnd())
        return;
    // A hint of false repeated, or coming first, emits nothing: only true followed by false
    // counts.
    const bool wasLocked = std::exchange(FLocked, locked->toBool());
    if (wasLocked && !FLocked)
        emit Unlocked();
}

} // namespace vmc
