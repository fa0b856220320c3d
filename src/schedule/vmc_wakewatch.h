// Notices that the computer goes to sleep and wakes up, so that the scheduler starts nothing just before
// a sleep and what came due meanwhile at once after it: logind announces both on the system bus; without
// it, the first tick after a wake-up finds the wall clock moved on by far more than the time between two
// ticks.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>

#include <cstdint>

namespace vmc {

class TWakeWatcher : public QObject {
    Q_OBJECT
public:
    explicit TWakeWatcher(QObject* parent = nullptr);

    // Listens for logind's announcements on this bus. A bus that is not there (no system bus, a
    // container) is no error: the clock is then the only sign of a wake-up.
    void Listen(const QDBusConnection& bus);

    // From logind's announcement of a sleep until the wake-up: nothing should start now that would be
    // cut off by the sleep. An announcement not followed by a sleep expires.
    bool Sleeping() const;

    // Each tick passes the wall clock. When it has moved on more than a few seconds further than the
    // computer's own running time since the tick before, the computer has woken without logind saying
    // so (or the clock was set): that tick is the first after the wake-up, and a sleep announced before
    // is over.
    void NoteTick(int64_t wallMSecs);

signals:
    // logind says the computer has woken up.
    void Woken();

private slots:
    void PrepareForSleep(bool start);

private:
    QElapsedTimer FSleepAnnounced; // invalid while no sleep is announced
    QElapsedTimer FSinceTick;      // the monotonic clock, which stands still while the computer sleeps
    int64_t FLastTickWall = 0;
};

} // namespace vmc
