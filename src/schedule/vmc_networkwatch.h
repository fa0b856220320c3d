// Notices that the computer has reached the internet: NetworkManager's state turning "connected globally"
// (70) on the system bus. Without NetworkManager, or without a system bus, no such event comes.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <cstdint>

namespace vmc {

class TNetworkWatcher : public QObject {
    Q_OBJECT
public:
    explicit TNetworkWatcher(QObject* parent = nullptr) : QObject(parent) {}

    // Listens for NetworkManager's state on this bus; a bus that is not there is no error.
    void Listen(const QDBusConnection& bus);

signals:
    // The state has become "connected globally" after another one.
    void Connected();

private slots:
    void StateChanged(uint state);

private:
    uint FState = 0; // NetworkManager's "unknown" until it says otherwise
};

} // namespace vmc
