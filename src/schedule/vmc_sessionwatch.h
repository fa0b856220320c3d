// Notices that the user's session has been unlocked: logind's LockedHint of the session turning false on the
// system bus. The session is the one the program runs in (XDG_SESSION_ID); without one, or without logind,
// no such event comes.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vmc {

class TSessionWatcher : public QObject {
    Q_OBJECT
public:
    explicit TSessionWatcher(QObject* parent = nullptr) : QObject(parent) {}

    // Asks logind for the session's object and then listens for its changes; nothing waits for the answer.
    void Listen(const QDBusConnection& bus, const QString& sessionId);
    // Whether logind has named the session and its changes are heard.
    bool Watching() const { return FWatching; }

signals:
    // The session's screen has been unlocked.
    void Unlocked();

private slots:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    void Watch(QDBusConnection bus, const QString& path);

    bool FLocked = false;
    bool FWatching = false;
};

} // namespace vmc
