// Moments and daily windows in March 2007 (the 5th is a Monday), for the tests that compare an export's
// calendar with the scheduler's own next runs.
#pragma once

#include "vmc_datetime.h"
#include "vmc_jobs.h"

namespace vmc::test {

inline TDateTime At(int month, int day, int hour, int minute) {
    return EncodeDateTime(2007, month, day, hour, minute);
}

inline TDateTime Time(int hour, int minute) {
    return EncodeTime(hour, minute, 0, 0);
}

inline void Daily(TScheduledJob& job, TWeekDays days, TDateTime start, TDateTime end, uint16_t interval) {
    job.Frequency = frDaily;
    job.WeekDays = days;
    job.StartTime = start;
    job.EndTime = end;
    job.Interval = interval;
}

} // namespace vmc::test
