// Date-time texts of the user interface. The interface is German, so the weekday names and the time
// separator ":" are German whatever the machine's locale says.
#pragma once

#include "vmc_datetime.h"
#include "vmc_weekdays.h"

#include <string>
#include <string_view>

namespace vmc {

// "Montag" ... "Sonntag"; empty for a value outside the week.
std::string_view WeekDayName(TWeekDay day);
// "Mo" ... "So"; empty for a value outside the week.
std::string_view WeekDayShortName(TWeekDay day);

// Formats value with a pattern of these elements: dd day, mm month (minutes when the element before it
// was an hour), yyyy year, hh hour 00-23, nn minutes, ss seconds, zzz milliseconds, ddd short and dddd long
// weekday name, text in double quotes copied without the quotes; every other character is copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

} // namespace vmc
