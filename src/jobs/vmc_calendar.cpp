/*
 * Does its month arithmetic on a single running month number, so that crossing a year end needs no
 * special case: a date is decoded, turned into that number, shifted and split into year and month
 * again. Results are encoded through EncodeOrZero, which turns a date that cannot be encoded into
 * 0.
 */
#include "vmc_calendar.h"

#include <algorithm>
#include <chrono>

namespace vmc {
namespace {

TDateTime EncodeOrZero(int year, int month, int day) {
    return TryEncodeDate(year, month, day).value_or(0);
}

int64_t MonthIndex(const TDateParts& parts) {
    return int64_t{parts.Year} * 12 + parts.Month - 1;
}

} // namespace

int64_t MonthIndexOf(TDateTime x) {
    return MonthIndex(DecodeDate(x));
}

TDateTime FirstOfMonthIndex(int64_t index) {
    return EncodeOrZero(YearOfMonthIndex(index), MonthOfMonthIndex(index), 1);
}

TDateTime LastOfMonthIndex(int64_t index) {
    const int year = YearOfMonthIndex(index);
    const int month = MonthOfMonthIndex(index);
    return EncodeOrZero(year, month, MonthLength(year, month));
}

bool YearIsLeap(int year) {
    return std::chrono::year{year}.is_leap();
}

int MonthLength(int year, int month) {
    if (month < 1 || month > 12)
        return 0;
    // The calendar library accounts for leap years here: February gives 29 for 2024 and 28 for
    // 2023.
    return static_cast<int>(unsigned{(std::chrono::year{year} / month / std::chrono::last).day()});
}

TDateTime SafeEncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    const auto orOne = [](uint16_t part) { return part == 0 ? 1 : static_cast<int>(part); };
    return EncodeOrZero(orOne(year), orOne(month), orOne(day));
}

TDateTime FirstOfMonth(TDateTime x) {
    return FirstOfMonthIndex(MonthIndexOf(x));
}

TDateTime LastOfMonth(TDateTime x) {
    return LastOfMonthIndex(MonthIndexOf(x));
}

TDateTime ShiftMonths(int count, TDateTime x) {
    const TDateParts parts = DecodeDate(x);
    const int64_t index = MonthIndex(parts) + count;
    const int year = YearOfMonthIndex(index);
    const int month = MonthOfMonthIndex(index);
    // 31 January 2023 plus 1 has index 24277, which is February 2023, so the day becomes 28. The
    // lost days do not come back: two steps of 1 end on 28 March, one step of 2 on 31 March.
    return EncodeOrZero(year, month, std::min(parts.Day, MonthLength(year, month)));
}

TWeekDay WeekDayOfDate(TDateTime x) {
    return WeekDayOfDay(static_cast<int64_t>(DateOf(x)));
}

bool DateInWeekDays(TWeekDays days, TDateTime x) {
    return days.Contains(WeekDayOfDate(x));
}

} // namespace vmc
