// Where cron cannot follow the scheduler at a change of summer time: in the hour that comes twice when
// summer time ends, cron starts the runs of that hour twice, once on each pass of the clock; the scheduler
// compares the clock with the last run and starts each of them once.
#pragma once

#include "vmc_datetime.h"

#include <string>

namespace vmc {

// What a cron schedule (five fields of single values, ranges "a-b", lists of them, "*") starts twice in
// that time zone at the ends of summer time after from, in words for a comment and a warning; empty when
// none of its runs falls into a repeated hour.
std::string RepeatedHourText(const std::string& expression, const std::string& timeZone, TDateTime from);

} // namespace vmc
