/*
 * Converts between calendar parts and TDateTime, with a signed count of milliseconds as the exact
 * form in between. Encoding checks the parts first and then turns the date into whole days and the
 * time into a fraction of a day. Decoding rounds once to a millisecond count and works in integers
 * from there, so floating-point error cannot split a value between two seconds or days. Both
 * directions share one rule for negative values: the size of the fraction is the time of day,
 * whatever the sign. The functions keep no state of their own.
 */
#include "vmc_datetime.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vmc {
namespace {

namespace chr = std::chrono;

// For parts already checked against their ranges: the calendar types keep month and day in one byte.
chr::year_month_day CivilDate(int year, int month, int day) {
    return {chr::year{year}, chr::month{static_cast<unsigned>(month)}, chr::day{static_cast<unsigned>(day)}};
}

} // namespace

bool IsValidDate(int year, int month, int day) {
    // The range tests must come before CivilDate, whose narrowing casts rely on them. ok() then
    // refuses days the month lacks, such as 2023-02-29.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
           CivilDate(year, month, day).ok();
}

bool IsValidTime(int hour, int minute, int second, int msec) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 &&
           msec < 1000;
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day))
        return std::nullopt;
    // The conversion counts days from 1970-01-01, so that date gives 0 + 25569 = 25569.0 and
    // 1899-12-31 gives 1.0.
    const chr::sys_days date{CivilDate(year, month, day)};
    return static_cast<TDateTime>(date.time_since_epoch().count() + UnixEpochDay);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec) {
    if (!IsValidTime(hour, minute, second, msec))
        return std::nullopt;
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    // The cast must come before the division, as two integers would always give 0 here. 06:00 is
    // 21600000 ms and gives 0.25; the largest valid time, 86399999 ms, stays below 1.
    return static_cast<TDateTime>(ms) / MSecsPerDay;
}

TDateTime EncodeDate(int year, int month, int day) {
    if (auto d = TryEncodeDate(year, month, day))
        return *d;
    throw std::invalid_argument("Ungültiges Datum: " + std::to_string(year) + "-" + std::to_string(month) +
                                "-" + std::to_string(day));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    if (auto t = TryEncodeTime(hour, minute, second, msec))
        return *t;
    throw std::invalid_argument("Ungültige Uhrzeit: " + std::to_string(hour) + ":" + std::to_string(minute) +
                                ":" + std::to_string(second) + "." + std::to_string(msec));
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    const int64_t day = ToMSecs(date);
    // Day -1 with 06:00 is -86400000 - 21600000 = -108000000 ms, that is -1.25. DecodeDateTime
    // takes this apart again as day -1 and 21600000 ms.
    return FromMSecs(day >= 0 ? day + ToMSecs(time) : day - ToMSecs(time));
}

int64_t ToMSecs(TDateTime value) {
    // Rounds rather than truncates, since most times of day have no exact binary fraction and
    // could otherwise lose a millisecond.
    return std::llround(value * static_cast<double>(MSecsPerDay));
}

TDateTime FromMSecs(int64_t msecs) {
    return static_cast<TDateTime>(msecs) / MSecsPerDay;
}

TDateTime RoundToMSec(TDateTime value) {
    return FromMSecs(ToMSecs(value));
}

TDateTime DateOf(TDateTime value) {
    const int64_t ms = ToMSecs(value);
    return static_cast<TDateTime>(ms >= 0 ? ms / MSecsPerDay : -((-ms) / MSecsPerDay));
}

TDateTime TimeOf(TDateTime value) {
    const int64_t ms = ToMSecs(value);
    return FromMSecs((ms >= 0 ? ms : -ms) % MSecsPerDay);
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    const int64_t ms = ToMSecs(value);
    // Before 1899-12-30 the whole-day part counts backwards and the fraction is still the time of day.
    const int64_t days = ms >= 0 ? ms / MSecsPerDay : -((-ms) / MSecsPerDay);
    int64_t rest = (ms >= 0 ? ms : -ms) % MSecsPerDay;
    TDateTimeParts parts;
    const chr::year_month_day date{SysDayOf(days)};
    parts.Date = {static_cast<int>(date.year()), static_cast<int>(unsigned{date.month()}),
                  static_cast<int>(unsigned{date.day()})};
    parts.Time.MSec = static_cast<int>(rest % 1000);
    rest /= 1000;
    parts.Time.Second = static_cast<int>(rest % 60);
    rest /= 60;
    parts.Time.Minute = static_cast<int>(rest % 60);
    // No remainder is needed for the hour, as rest began below one day. For 0.75 it runs 64800000
    // ms, 64800 s, 1080 min, 18 h.
    parts.Time.Hour = static_cast<int>(rest / 60);
    return parts;
}

TDateParts DecodeDate(TDateTime value) {
    return DecodeDateTime(value).Date;
}

TTimeParts DecodeTime(TDateTime value) {
    return DecodeDateTime(value).Time;
}

TDateTime LocalDateTimeFromUnix(std::time_t seconds, int msec) {
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0. A leap second, 60, becomes 59 because
    // IsValidTime refuses it; an msec outside 0 to 999 makes EncodeTime throw.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec == 60 ? 59 : local.tm_sec, msec);
}

} // namespace vmc
