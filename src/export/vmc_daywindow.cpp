#include "vmc_daywindow.h"

#include "vmc_nextrun.h"

#include <algorithm>
#include <cmath>

namespace vmc {

int SecondOfDay(TDateTime t) {
    const double fraction = t - std::floor(t);
    // The last modulo catches rounding up to a full day: 86400000 ms gives 86400 s and wraps to 0.
    return static_cast<int>(std::llround(fraction * 86400000.0) / 1000) % 86400;
}

TWindowSlots WindowSlots(const TScheduledJob& job) {
    TWindowSlots slots;
    const int start = SecondOfDay(job.StartTime);
    // The window's end passed by less than a late tick's grace still counts, as the scheduler counts it.
    const int last =
        std::min(SecondOfDay(job.EndTime) + static_cast<int>(LateTickGraceMSecs / 1000) - 1, 86399);
    slots.Second = start % 60;
    if (SecondOfDay(job.EndTime) < start) // a window that ends before it starts never runs
        return slots;
    for (int s = start; s <= last; s += EffectiveInterval(job) * 60)
        slots.MinutesOfHour[s / 3600].push_back(s / 60 % 60);
    return slots;
}

} // namespace vmc
