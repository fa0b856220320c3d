#include "vmc_wakewatch.h"

#include <cstdlib>
#include <utility>

namespace vmc {
namespace {

const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

// logind holds a sleep back for at most a few seconds after announcing it; an announcement older than
// this, in time awake, was not followed by a sleep.
constexpr int64_t SleepAnnouncementMSecs = 60'000;
// Ticks come about a second apart; a wall clock that moved on this much more came back from a sleep.
constexpr int64_t ClockJumpMSecs = 5'000;

} // namespace

TWakeWatcher::TWakeWatcher(QObject* parent) : QObject(parent) {}

void TWakeWatcher::Listen(const QDBusConnection& bus) {
    if (!bus.isConnected())
        return;
    QDBusConnection(bus).connect(Login1Service, Login1Path, Login1Manager, QStringLiteral("PrepareForSleep"),
                                 this, SLOT(PrepareForSleep(bool)));
}

bool TWakeWatcher::Sleeping() const {
    return FSleepAnnounced.isValid() && FSleepAnnounced.elapsed() < SleepAnnouncementMSecs;
}

void TWakeWatcher::NoteTick(int64_t wallMSecs) {
    const int64_t wall = wallMSecs - std::exchange(FLastTickWall, wallMSecs);
    if (!FSinceTick.isValid()) {
        FSinceTick.start();
        return;
    }
    if (std::llabs(wall - FSinceTick.restart()) > ClockJumpMSecs)
        FSleepAnnounced.invalidate();
}

void TWakeWatcher::PrepareForSleep(bool start) {
    if (start) {
        FSleepAnnounced.start();
        return;
    }
    FSleepAnnounced.invalidate();
    emit Woken();
}

} // namespace vmc
