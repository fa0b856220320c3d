// TDateTime: local date and time as days since 1899-12-30 00:00; the fraction is the time of day.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

namespace vmc {

using TDateTime = double;

inline constexpr int64_t MSecsPerDay = 86400000;
inline constexpr double MinutesPerDay = 1440.0;
// Whole days from 1899-12-30, where TDateTime counts from, to 1970-01-01, where the system clock counts from.
inline constexpr int64_t UnixEpochDay = 25569;

// The calendar day of a whole day number, for arithmetic with the calendar types of <chrono>.
constexpr std::chrono::sys_days SysDayOf(int64_t day) {
    return std::chrono::sys_days{std::chrono::days{day - UnixEpochDay}};
}

struct TDateParts {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

struct TTimeParts {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
};

struct TDateTimeParts {
    TDateParts Date;
    TTimeParts Time;
};

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// The Try forms give no value for a date or time that does not exist; the plain forms throw
// std::invalid_argument for it.
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0);

// A date and a time of day as one value. Before 1899-12-30 the whole-day part counts backwards while the
// fraction still counts forwards, so there the time is subtracted.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

// Decoding rounds to the nearest millisecond first, so 23:59:59.9996 decodes as the next day's 00:00.
TDateTimeParts DecodeDateTime(TDateTime value);
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);

// Whole-day part and time-of-day fraction, after rounding to the millisecond.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
TDateTime RoundToMSec(TDateTime value);
int64_t ToMSecs(TDateTime value);
TDateTime FromMSecs(int64_t msecs);

// Local wall-clock time of a point in time, by the system's time zone rules.
TDateTime LocalDateTimeFromUnix(std::time_t seconds, int msec = 0);

} // namespace vmc
