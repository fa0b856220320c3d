// The job schedule that runs at exactly the moments a cron time names, under the program's own next-run
// rules, or why there is none.
#pragma once

#include "vmc_cronfields.h"
#include "vmc_datetime.h"
#include "vmc_jobs.h"

#include <cstdint>
#include <string>
#include <variant>

namespace vmc {

struct TCronSchedule {
    TScheduleFrequency Frequency = frStartUp;
    TWeekDays WeekDays;
    TDateTime StartTime = 0; // frDaily
    TDateTime EndTime = 0;   // frDaily
    TDateTime DateTime = 0;  // frWeekly, frMonthly: the time of day
    uint16_t Interval = 0;
    int32_t Day = 0; // frMonthly

    void StoreTo(TScheduledJob& job) const;
    // Whether the job runs on this schedule, whatever else it holds.
    bool SameAs(const TScheduledJob& job) const;
};

// @reboot: right at the program's start.
TCronSchedule StartUpSchedule();

// The schedule, or why the program's rules cannot run at exactly these moments (in German).
std::variant<TCronSchedule, std::string> ScheduleOfCronFields(const TCronFields& fields);

// The latest moment at or before now at which cron starts a line with these fields; 0 when there is none
// within the last year and a day. The fields have a schedule (ScheduleOfCronFields), so the two day
// fields restrict together.
TDateTime PreviousCronRun(const TCronFields& fields, TDateTime now);

} // namespace vmc
