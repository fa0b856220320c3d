#include "vmc_calendar.h"

namespace vmc {
namespace {

struct TYearMonth {
    int Year;
    int Month;
};

TYearMonth YearMonthOf(TDateTime x) {
    const TDateParts parts = DecodeDate(x);
    return {parts.Year, parts.Month};
}

TDateTime EncodeOrZero(int year, int month, int day) {
    return TryEncodeDate(year, month, day).value_or(0);
}

} // namespace

bool YearIsLeap(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int MonthLength(int year, int month) {
    static constexpr int CommonYear[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return CommonYear[month - 1] + (month == 2 && YearIsLeap(year) ? 1 : 0);
}

TDateTime SafeEncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    const auto orOne = [](uint16_t part) { return part == 0 ? 1 : static_cast<int>(part); };
    return EncodeOrZero(orOne(year), orOne(month), orOne(day));
}

TDateTime FirstOfMonth(TDateTime x) {
    const TYearMonth ym = YearMonthOf(x);
    return EncodeOrZero(ym.Year, ym.Month, 1);
}

TDateTime LastOfMonth(TDateTime x) {
    const TYearMonth ym = YearMonthOf(x);
    return EncodeOrZero(ym.Year, ym.Month, MonthLength(ym.Year, ym.Month));
}

TDateTime ShiftMonths(int count, TDateTime x) {
    const TDateParts parts = DecodeDate(x);
    const int64_t total = int64_t{parts.Year} * 12 + (parts.Month - 1) + count;
    const auto year = static_cast<int>(total / 12);
    const auto month = static_cast<int>(total % 12) + 1;
    const int day = parts.Day > MonthLength(year, month) ? MonthLength(year, month) : parts.Day;
    return EncodeOrZero(year, month, day);
}

TWeekDay WeekDayOfDate(TDateTime x) {
    return WeekDayOfDay(static_cast<int64_t>(DateOf(x)));
}

bool DateInWeekDays(TWeekDays days, TDateTime x) {
    return days.Contains(WeekDayOfDate(x));
}

} // namespace vmc
