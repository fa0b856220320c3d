// The German texts of a job's schedule and of its run times, as the job list shows them.
#pragma once

#include "vmc_datefmt.h"
#include "vmc_datetime.h"
#include "vmc_jobs.h"

#include <cstdint>
#include <string>

namespace vmc {

std::string ScheduleDescription(const TScheduledJob& job);
// x relative to today: "14:30", "gestern 09:05", "morgen 08:00", "Donnerstag 08:00", "Mo., 12.03. 08:00";
// empty for 0 (no time).
std::string RelativeTimeText(TDateTime x);
std::string WeekDaysText(TWeekDays days);
std::string WeeksText(uint16_t count);
std::string MonthsText(uint16_t count);
// "hh:nn" of t's time of day.
std::string HourMinuteText(TDateTime t);

} // namespace vmc
