/*
 * Sends a notice as an asynchronous D-Bus call and runs the caller's fallback when the bus is not
 * connected or the reply is an error. The reply arrives through the event loop, after Notify has
 * returned.
 */
#include "vmc_notices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace vmc {
namespace {

const QString NoticeService = QStringLiteral("org.freedesktop.Notifications");
constexpr int ReplyTimeoutMs = 5000;
constexpr uchar UrgencyCritical = 2;

} // namespace

TDesktopNotices::TDesktopNotices(QDBusConnection bus, QObject* parent)
    : QObject(parent), FBus(std::move(bus)) {}

void TDesktopNotices::Notify(const QString& summary, const QString& body, std::function<void()> fallback) {
    // Here the fallback runs before Notify returns, while after a failed call it runs later, so it
    // must hold its own copies of what it shows.
    if (!FBus.isConnected()) {
        fallback();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(NoticeService, QStringLiteral("/org/freedesktop/Notifications"),
                                       NoticeService, QStringLiteral("Notify"));
    // The value has to be a uchar, because D-Bus sends the type along and this hint is a byte.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(UrgencyCritical)}};
    call << QStringLiteral("velmorCron") << 0U << QStringLiteral("dialog-error") << summary << body
         << QStringList() << hints << -1;
    // The watcher is a child of this object: when the object goes first, the watcher goes with it
    // and the fallback no longer runs.
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, ReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [fallback = std::move(fallback)](QDBusPendingCallWatcher* answered) {
                if (answered->isError())
                    fallback();
                answered->deleteLater();
            });
}

} // namespace vmc
