// A sleep inhibitor of logind held while one run lasts. It is asked for without waiting; the descriptor
// that holds it arrives later and is closed with this object, or at once if the run has ended before.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace vmc {

class TSleepInhibitor : public QObject {
    Q_OBJECT
public:
    // Asks logind on the bus for a "sleep" inhibitor in the mode "block" for the job of that title.
    TSleepInhibitor(const QDBusConnection& bus, const QString& title, QObject* parent);
    bool Held() const { return FFd.isValid(); }

signals:
    // logind did not answer or refused; the run goes on without the inhibitor.
    void Failed(const QString& text);

private:
    QDBusUnixFileDescriptor FFd;
};

} // namespace vmc
