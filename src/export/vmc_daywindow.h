// The runs of a daily window on one of its days, as fixed times of day: what a calendar of another
// scheduler (systemd's, cron's) has to name for the job.
#pragma once

#include "vmc_datetime.h"
#include "vmc_jobs.h"

#include <map>
#include <vector>

namespace vmc {

// Seconds of the time of day, rounded to the millisecond first as the schedule texts do.
int SecondOfDay(TDateTime t);

struct TWindowSlots {
    std::map<int, std::vector<int>> MinutesOfHour; // hour -> the minutes a run starts at, ascending
    int Second = 0;                                // the second of the minute every run starts at
};

// The slots from the window's start every interval up to its end and the seconds of grace after it,
// which still belong to the window, but not past midnight. None for a window that ends before it starts.
TWindowSlots WindowSlots(const TScheduledJob& job);

} // namespace vmc
