// What the machine is like for the jobs' conditions, from the services that know: UPower for mains power,
// NetworkManager for the network, and the folders. Each change is told at once, so that a run waiting
// for it starts without waiting for the next tick.
#pragma once

#include "vmc_conditions.h"
#include "vmc_folderwatch.h"
#include "vmc_serviceprops.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <set>
#include <string>

namespace vmc {

class TConditionWatcher : public QObject, public TConditionState {
    Q_OBJECT
public:
    explicit TConditionWatcher(QObject* parent = nullptr);

    // Follows the services on this bus (the system bus) from now on.
    void Listen(const QDBusConnection& bus);
    // Asks the services once and waits for their answers: for a command that only looks.
    void ReadNow(const QDBusConnection& bus);
    // Whether a service's first answer is still to come: until then nothing with a condition is judged.
    bool Pending() const;

    bool OnMains() const override;
    bool NetworkUp(bool unmetered) const override;
    bool FolderPresent(const std::string& path) const override;

    // The folders of the runs that wait for one.
    void WatchFolders(const std::set<std::string>& folders) { FFolders.Watch(folders); }

    // "UPower antwortet nicht: gilt als erfüllt", empty while the condition's service answers or for a
    // condition that needs none.
    QString NoAnswerText(TConditionKind kind) const;

signals:
    void Changed();

private:
    TServiceProperties FPower;
    TServiceProperties FNetwork;
    TFolderWatch FFolders;
};

} // namespace vmc
