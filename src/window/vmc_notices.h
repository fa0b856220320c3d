// Notices on the desktop through its notification service (org.freedesktop.Notifications over the session
// bus). Qt's tray icon reaches that service only with tray hosts of the KDE and application-indicator
// kind; with an XEmbed tray it draws a balloon of its own, which notification settings do not see.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace vmc {

class TDesktopNotices : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotices(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Hands the notice to the service without waiting for it; where no service answers or it refuses,
    // fallback shows the notice instead.
    void Notify(const QString& summary, const QString& body, std::function<void()> fallback);

private:
    QDBusConnection FBus;
};

} // namespace vmc
