#include "vmc_wallclock.h"

#include <cstdint>
#include <ctime>

namespace vmc {
namespace {

// Summer time moves the clock by an hour, in some places by two.
constexpr int MaxSkippedSeconds = 3 * 3600;

std::time_t UtcOf(TDateTime local) {
    const TDateTimeParts p = DecodeDateTime(local);
    std::tm parts{};
    parts.tm_year = p.Date.Year - 1900;
    parts.tm_mon = p.Date.Month - 1;
    parts.tm_mday = p.Date.Day;
    parts.tm_hour = p.Time.Hour;
    parts.tm_min = p.Time.Minute;
    parts.tm_sec = p.Time.Second;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

int64_t SecondsOf(TDateTime value) {
    return ToMSecs(value) / 1000;
}

} // namespace

TDateTime FirstShownAtOrAfter(TDateTime moment) {
    const int64_t wanted = SecondsOf(moment);
    std::time_t utc = UtcOf(moment);
    if (SecondsOf(LocalDateTimeFromUnix(utc)) == wanted)
        return moment;
    // mktime has moved the skipped time by the length of the jump, forward or back; the answer is the
    // first second after the jump.
    const auto shown = [](std::time_t t) { return SecondsOf(LocalDateTimeFromUnix(t)); };
    for (int step = 0; step < MaxSkippedSeconds && shown(utc) < wanted; ++step)
        ++utc;
    for (int step = 0; step < MaxSkippedSeconds && shown(utc - 1) >= wanted; ++step)
        --utc;
    return LocalDateTimeFromUnix(utc);
}

} // namespace vmc
