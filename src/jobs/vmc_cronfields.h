// The five time fields of a crontab line, read as cron reads them: lists of numbers, ranges and steps,
// names of months and weekdays, and the nicknames such as @daily.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vmc {

struct TCronFields {
    std::bitset<60> Minutes;
    std::bitset<24> Hours;
    std::bitset<32> Days;    // bit 1 to 31
    std::bitset<13> Months;  // bit 1 to 12
    std::bitset<7> WeekDays; // bit 0 Sunday to 6 Saturday, as cron counts them
    // A day field that begins with "*" leaves the choice to the other day field; with both restricted,
    // cron runs on every day that either of them names.
    bool DaysStar = false;
    bool WeekDaysStar = false;
};

using TCronFieldTexts = std::array<std::string, 5>;

// The fields, or why they are no cron time (in German).
std::variant<TCronFields, std::string> ParseCronFields(const TCronFieldTexts& texts);

// The five fields a nickname stands for ("@daily" is "0 0 * * *"); no value for @reboot, which names no
// time, and for an unknown nickname.
std::optional<TCronFieldTexts> NicknameFields(std::string_view nickname);

} // namespace vmc
