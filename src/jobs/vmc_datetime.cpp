#include "vmc_datetime.h"

#include "vmc_calendar.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vmc {
namespace {

// Howard Hinnant's civil-calendar algorithms (proleptic Gregorian), counted from 1970-01-01 and shifted
// by the 25569 days between 1899-12-30 and 1970-01-01.
constexpr int64_t UnixEpochDay = 25569;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + UnixEpochDay;
}

TDateParts CivilFromDays(int64_t days) {
    const int64_t z = days - UnixEpochDay + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

} // namespace

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= MonthLength(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 &&
           msec < 1000;
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day))
        return std::nullopt;
    return static_cast<TDateTime>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec) {
    if (!IsValidTime(hour, minute, second, msec))
        return std::nullopt;
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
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
    return FromMSecs(day >= 0 ? day + ToMSecs(time) : day - ToMSecs(time));
}

int64_t ToMSecs(TDateTime value) {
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
    parts.Date = CivilFromDays(days);
    parts.Time.MSec = static_cast<int>(rest % 1000);
    rest /= 1000;
    parts.Time.Second = static_cast<int>(rest % 60);
    rest /= 60;
    parts.Time.Minute = static_cast<int>(rest % 60);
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
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec == 60 ? 59 : local.tm_sec, msec);
}

} // namespace vmc
