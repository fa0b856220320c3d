// When a job is next due, computed afresh from its schedule, its last run and the clock.
#pragma once

#include "vmc_datetime.h"
#include "vmc_jobs.h"

#include <cstdint>

namespace vmc {

// The moment at or after which the job is due; a result at or before now means due now, 0 means the job
// has no next run. Reads the clock once; allocates nothing.
TDateTime NextRunTime(const TScheduledJob& job);
// The same at a given moment: a scheduler tick reads the clock once and judges every job at that moment.
TDateTime NextRunTime(const TScheduledJob& job, TDateTime now);

// A moment passed by less than this still counts as come rather than missed, so a daily window's runs
// reach to less than this past its end.
inline constexpr int64_t LateTickGraceMSecs = 60000;

// When the job is due at now because it let a moment pass while the program was not running, the
// scheduler was off or the computer was off or asleep, and makes that run up: the moment it missed.
// 0 for a job that is due on time, is not due, or never ran (which has missed nothing).
TDateTime MissedRunTime(const TScheduledJob& job, TDateTime now);

// Whether a daily job's second slot already lies past its window, with an interval of at most a day: each
// day's window then begins at its start, whenever the job ran on an earlier day.
bool RunsOncePerWindow(const TScheduledJob& job);

// The interval the rules work with: 0, which only a hand-edited job file can hold, counts as 1.
uint16_t EffectiveInterval(const TScheduledJob& job);

} // namespace vmc
