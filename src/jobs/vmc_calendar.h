// Calendar arithmetic over TDateTime dates: leap years, month lengths and ends, moving by months, weekdays.
#pragma once

#include "vmc_datetime.h"
#include "vmc_weekdays.h"

#include <cstdint>

namespace vmc {

bool YearIsLeap(int year);
// Days of the month; 0 for a month outside 1 to 12.
int MonthLength(int year, int month);
// A part that is 0 counts as 1; a date that does not exist gives 0 instead of an error.
TDateTime SafeEncodeDate(uint16_t year, uint16_t month, uint16_t day);
TDateTime FirstOfMonth(TDateTime x);
TDateTime LastOfMonth(TDateTime x);
// The date count months after x, the day capped at that month's length; the time of day is dropped.
TDateTime ShiftMonths(int count, TDateTime x);
TWeekDay WeekDayOfDate(TDateTime x);
bool DateInWeekDays(TWeekDays days, TDateTime x);

// Months counted from the start of year 0 (year * 12 + month - 1), for callers that step by months.
int64_t MonthIndexOf(TDateTime x);
constexpr int YearOfMonthIndex(int64_t index) {
    return static_cast<int>(index / 12);
}
constexpr int MonthOfMonthIndex(int64_t index) {
    return static_cast<int>(index % 12) + 1;
}
// First and last day of the month; 0 when the month lies outside the dates TDateTime holds.
TDateTime FirstOfMonthIndex(int64_t index);
TDateTime LastOfMonthIndex(int64_t index);

// The weekday of a whole day number (days since 1899-12-30, a Saturday), for callers that count in days.
constexpr TWeekDay WeekDayOfDay(int64_t day) {
    return static_cast<TWeekDay>(std::chrono::weekday{SysDayOf(day)}.iso_encoding() - 1);
}

} // namespace vmc
