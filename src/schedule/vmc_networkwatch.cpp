/*
 * Turns NetworkManager's StateChanged signal into Connected by comparing each state with the one
 * kept before.
 */
#include "vmc_networkwatch.h"

namespace vmc {
namespace {

constexpr uint ConnectedGlobally = 70;

} // namespace

void TNetworkWatcher::Listen(const QDBusConnection& bus) {
    if (bus.isConnected())
        QDBusConnection(bus).connect(QStringLiteral("org.freedesktop.NetworkManager"),
                                     QStringLiteral("/org/freedesktop/NetworkManager"),
                                     QStringLiteral("org.freedesktop.NetworkManager"),
                                     QStringLiteral("StateChanged"), this, SLOT(StateChanged(uint)));
}

void TNetworkWatcher::StateChanged(uint state) {
    // Only the step to 70 counts: the states 50, 70, 70, 60, 70 emit Connected twice, at the first
    // 70 and the last.
    const bool reached = state == ConnectedGlobally && FState != ConnectedGlobally;
    FState = state;
    if (reached)
        emit Connected();
}

} // namespace vmc
