// The one clock every part of the program reads. Tests swap it for a clock they move by hand.
#pragma once

#include "vmc_datetime.h"

namespace vmc {

class TClock {
public:
    virtual ~TClock() = default;
    // Local wall-clock time, millisecond resolution.
    virtual TDateTime Now() const = 0;
    // How long the computer has slept (suspended) in all, in milliseconds: the wall clock goes on while
    // it sleeps, a run's program does not.
    virtual int64_t AsleepMSecs() const = 0;
};

// Reads the system's real-time clock and converts it with the system's time zone rules.
class TSystemClock final : public TClock {
public:
    TDateTime Now() const override;
    // The kernel's boot-time clock minus its monotonic clock: the first counts the time suspended, the
    // second does not.
    int64_t AsleepMSecs() const override;
};

// A clock that stands still until it is set or advanced.
class TManualClock final : public TClock {
public:
    explicit TManualClock(TDateTime now = 0) : FNow(now) {}
    TDateTime Now() const override { return FNow; }
    int64_t AsleepMSecs() const override { return FAsleep; }
    void Set(TDateTime now) { FNow = RoundToMSec(now); }
    void AdvanceMSecs(int64_t msecs) { FNow = FromMSecs(ToMSecs(FNow) + msecs); }
    // The computer sleeps this long: the wall clock moves on by it.
    void Sleep(int64_t msecs) {
        AdvanceMSecs(msecs);
        FAsleep += msecs;
    }

private:
    TDateTime FNow;
    int64_t FAsleep = 0;
};

// The clock in use; the system clock unless a test installed another one.
const TClock& Clock();
// Installs a clock that the caller keeps alive; nullptr goes back to the system clock.
void SetClock(const TClock* clock);

TDateTime Now();
int64_t AsleepMSecs();
TDateTime Today();
TDateTime TimeOfDayNow();

// The local date and time at which the program started; set once by the program entry.
TDateTime ProgramStartTime();
void SetProgramStartTime(TDateTime value);

// Installs a clock for the lifetime of the object (tests).
class TClockOverride {
public:
    explicit TClockOverride(const TClock& clock) { SetClock(&clock); }
    ~TClockOverride() { SetClock(nullptr); }
    TClockOverride(const TClockOverride&) = delete;
    TClockOverride& operator=(const TClockOverride&) = delete;
};

} // namespace vmc
