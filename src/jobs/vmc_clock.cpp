/*
 * Holds the clock in use behind an atomic pointer that the free functions load on each call, so a
 * swap takes effect with the next reading. Only the pointer is atomic: a replaced clock must
 * outlive any call still running on it in another thread.
 */
#include "vmc_clock.h"

#include <time.h>

#include <atomic>
#include <chrono>

namespace vmc {
namespace {

const TSystemClock SystemClock;
std::atomic<const TClock*> CurrentClock{&SystemClock};
std::atomic<TDateTime> StartTime{0.0};

int64_t ClockMSecs(clockid_t id) {
    timespec t{};
    ::clock_gettime(id, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

} // namespace

TDateTime TSystemClock::Now() const {
    using namespace std::chrono;
    const auto since = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const auto seconds = static_cast<std::time_t>(since / 1000);
    // A scheduler tick reads the clock for every job; the time zone conversion is done once per second.
    thread_local std::time_t cachedSecond = -1;
    thread_local int64_t cachedLocalMSecs = 0;
    // Times of 1234 and 1900 ms since the epoch share second 1 and one conversion, then add 234
    // and 900. Each thread has its own cache, so no lock is needed.
    if (seconds != cachedSecond) {
        cachedLocalMSecs = ToMSecs(LocalDateTimeFromUnix(seconds));
        cachedSecond = seconds;
    }
    return FromMSecs(cachedLocalMSecs + since % 1000);
}

int64_t TSystemClock::AsleepMSecs() const {
    // The clocks are read one after the other and cut to whole milliseconds, so the difference can
    // waver slightly without any sleep.
    return ClockMSecs(CLOCK_BOOTTIME) - ClockMSecs(CLOCK_MONOTONIC);
}

const TClock& Clock() {
    return *CurrentClock.load();
}

void SetClock(const TClock* clock) {
    CurrentClock.store(clock ? clock : &SystemClock);
}

TDateTime Now() {
    return Clock().Now();
}

int64_t AsleepMSecs() {
    return Clock().AsleepMSecs();
}

TDateTime Today() {
    return DateOf(Now());
}

TDateTime TimeOfDayNow() {
    return TimeOf(Now());
}

TDateTime ProgramStartTime() {
    return StartTime.load();
}

void SetProgramStartTime(TDateTime value) {
    StartTime.store(value);
}

} // namespace vmc
