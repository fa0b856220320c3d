#include "vmc_sleepinhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace vmc {

TSleepInhibitor::TSleepInhibitor(const QDBusConnection& bus, const QString& title, QObject* parent)
    : QObject(parent) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("velmorCron")
         << QString(QStringLiteral("Aufgabe ") + title + QStringLiteral(" läuft")) << QStringLiteral("block");
    // The watcher outlives this object: a descriptor that arrives after the run has ended is dropped
    // with the reply, which closes it, so no inhibitor is left behind a run.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(call));
    QPointer<TSleepInhibitor> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self, watcher] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (!self)
            return;
        if (reply.isError())
            emit self->Failed(QStringLiteral("Der Ruhezustand kann nicht verhindert werden: ") +
                              reply.error().message());
        else
            self->FFd = reply.value();
    });
}

} // namespace vmc
