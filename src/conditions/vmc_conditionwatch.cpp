/*
 * Answers whether the conditions of a run hold: mains power by UPower, the network by
 * NetworkManager, and the presence of folders. Listen or ReadNow hands the bus to both services,
 * and the questions are then answered from their properties. A change in any of the three sources
 * goes out as the one signal Changed, which does not say which it was. A service that does not
 * answer counts as a condition met, so that its absence alone holds nothing back.
 */
#include "vmc_conditionwatch.h"

namespace vmc {
namespace {

// NetworkManager's numbers: NM_STATE_CONNECTED_GLOBAL; NM_CONNECTIVITY_UNKNOWN (its check is switched off)
// and _FULL; NM_METERED_YES and _GUESS_YES.
constexpr uint ConnectedGlobally = 70;
constexpr uint ConnectivityUnknown = 0;
constexpr uint ConnectivityFull = 4;
constexpr uint MeteredYes = 1;
constexpr uint MeteredGuessYes = 3;

} // namespace

TConditionWatcher::TConditionWatcher(QObject* parent)
    : QObject(parent),
      FPower(QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"),
             QStringLiteral("org.freedesktop.UPower")),
      FNetwork(QStringLiteral("org.freedesktop.NetworkManager"),
               QStringLiteral("/org/freedesktop/NetworkManager"),
               QStringLiteral("org.freedesktop.NetworkManager")) {
    connect(&FPower, &TServiceProperties::Changed, this, &TConditionWatcher::Changed);
    connect(&FNetwork, &TServiceProperties::Changed, this, &TConditionWatcher::Changed);
    connect(&FFolders, &TFolderWatch::Changed, this, &TConditionWatcher::Changed);
}

void TConditionWatcher::Listen(const QDBusConnection& bus) {
    FPower.Listen(bus);
    FNetwork.Listen(bus);
}

void TConditionWatcher::ReadNow(const QDBusConnection& bus) {
    FPower.ReadNow(bus);
    FNetwork.ReadNow(bus);
}

bool TConditionWatcher::Pending() const {
    return FPower.Pending() || FNetwork.Pending();
}

bool TConditionWatcher::OnMains() const {
    return !FPower.Answers() || !FPower.Property(QStringLiteral("OnBattery")).toBool();
}

bool TConditionWatcher::NetworkUp(bool unmetered) const {
    if (!FNetwork.Answers())
        return true;
    // Unknown connectivity is accepted below, as otherwise the network would never count as up
    // where the check is switched off. A guessed metered connection is treated like a certain one:
    // state 70, connectivity 4 and metered 3 give true, but false if unmetered is asked for.
    const uint connectivity = FNetwork.Property(QStringLiteral("Connectivity")).toUInt();
    const uint metered = FNetwork.Property(QStringLiteral("Metered")).toUInt();
    return FNetwork.Property(QStringLiteral("State")).toUInt() == ConnectedGlobally &&
           (connectivity == ConnectivityFull || connectivity == ConnectivityUnknown) &&
           !(unmetered && (metered == MeteredYes || metered == MeteredGuessYes));
}

bool TConditionWatcher::FolderPresent(const std::string& path) const {
    return FFolders.Present(path);
}

// Pending is asked first, because a service whose reply is still outstanding has not failed to
// answer. Other kinds, and services that answer, give an empty text.
QString TConditionWatcher::NoAnswerText(TConditionKind kind) const {
    if (kind == ckMains && !FPower.Pending() && !FPower.Answers())
        return QStringLiteral("UPower antwortet nicht: gilt als erfüllt");
    if (kind == ckNetwork && !FNetwork.Pending() && !FNetwork.Answers())
        return QStringLiteral("NetworkManager antwortet nicht: gilt als erfüllt");
    return {};
}

} // namespace vmc
