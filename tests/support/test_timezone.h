// Tests of the scheduling rules across the change to and from summer time run in Berlin's time zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vmc::test {

// Sets the process's time zone while it lives and restores the one before.
class TTimeZone {
public:
    explicit TTimeZone(const char* zone) {
        if (const char* tz = std::getenv("TZ"))
            FSaved = tz;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TTimeZone() {
        if (FSaved)
            ::setenv("TZ", FSaved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    std::optional<std::string> FSaved;
};

// The point in time of a local wall-clock moment; parts out of range carry over, as mktime does.
inline std::time_t LocalToUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

} // namespace vmc::test
