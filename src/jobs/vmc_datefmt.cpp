/*
 * Formats a date by walking the pattern from left to right: Format hands the rest of the pattern
 * to Element, which appends one piece of output and returns how many characters it used up. The
 * value is decoded once, when the formatter is built. The one thing remembered between elements is
 * whether the last number or name was an hour, which decides what "mm" means. Weekday names are
 * German whatever the system's locale.
 */
#include "vmc_datefmt.h"

#include "vmc_calendar.h"

#include <array>
#include <cstdio>

namespace vmc {
namespace {

// Indexed by TWeekDay, so the order must stay Monday = 0 to Sunday = 6, as WeekDayOfDay counts.
constexpr std::array<std::string_view, 7> LongNames = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                                       "Freitag", "Samstag",  "Sonntag"};
constexpr std::array<std::string_view, 7> ShortNames = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

std::string_view NameOf(const std::array<std::string_view, 7>& names, TWeekDay day) {
    return day < names.size() ? names[day] : std::string_view();
}

void AppendNumber(std::string& out, int value, int digits) {
    // The width is a minimum: 7 with 2 digits gives "07", and a longer value is written in full.
    // An int takes at most 11 characters, so the buffer suffices for the widths used here.
    char buffer[16];
    const int length = std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    out.append(buffer, static_cast<size_t>(length));
}

// Length of the run of character c at the start of text.
size_t RunLength(std::string_view text, char c) {
    size_t n = 0;
    while (n < text.size() && text[n] == c)
        ++n;
    return n;
}

class TFormatter {
public:
    explicit TFormatter(TDateTime value) : FParts(DecodeDateTime(value)), FWeekDay(WeekDayOfDate(value)) {}

    std::string Format(std::string_view pattern) {
        std::string out;
        while (!pattern.empty())
            pattern.remove_prefix(Element(pattern, out));
        return out;
    }

private:
    // Appends the element at the start of pattern and returns how many pattern characters it used.
    size_t Element(std::string_view pattern, std::string& out) {
        const char c = pattern.front();
        if (c == '"')
            return QuotedText(pattern, out);
        const size_t run = RunLength(pattern, c);
        // Longer runs are tested first, since "dddd" would also pass the test for "dd". What
        // exceeds an element is read anew: "ddddd" gives the long name and then a plain "d".
        if (c == 'd' && run >= 4)
            return Name(out, NameOf(LongNames, FWeekDay), 4);
        if (c == 'd' && run == 3)
            return Name(out, NameOf(ShortNames, FWeekDay), 3);
        if (c == 'd' && run >= 2)
            return Number(out, FParts.Date.Day, 2, false);
        // In "hh:mm dd.mm" the first "mm" is the minute, as the colon leaves FAfterHour set;
        // writing it clears the flag, so the second is the month.
        if (c == 'm' && run >= 2)
            return Number(out, FAfterHour ? FParts.Time.Minute : FParts.Date.Month, 2, false);
        if (c == 'y' && run >= 4)
            return Number(out, FParts.Date.Year, 4, false);
        if (c == 'h' && run >= 2)
            return Number(out, FParts.Time.Hour, 2, true);
        if (c == 'n' && run >= 2)
            return Number(out, FParts.Time.Minute, 2, false);
        if (c == 's' && run >= 2)
            return Number(out, FParts.Time.Second, 2, false);
        if (c == 'z' && run >= 3)
            return Number(out, FParts.Time.MSec, 3, false);
        out.push_back(c);
        return 1;
    }

    size_t Number(std::string& out, int value, int digits, bool isHour) {
        AppendNumber(out, value, digits);
        FAfterHour = isHour;
        return static_cast<size_t>(digits);
    }

    size_t Name(std::string& out, std::string_view name, size_t used) {
        out.append(name);
        FAfterHour = false;
        return used;
    }

    static size_t QuotedText(std::string_view pattern, std::string& out) {
        const size_t close = pattern.find('"', 1);
        // For "um" in quotes the closing quote is at 3, so 2 characters are copied and 4 used up.
        // Without a closing quote, the rest of the pattern is text.
        const std::string_view text = pattern.substr(1, close == std::string_view::npos ? close : close - 1);
        out.append(text);
        return close == std::string_view::npos ? pattern.size() : close + 1;
    }

    TDateTimeParts FParts;
    TWeekDay FWeekDay;
    bool FAfterHour = false;
};

} // namespace

std::string_view WeekDayName(TWeekDay day) {
    return NameOf(LongNames, day);
}

std::string_view WeekDayShortName(TWeekDay day) {
    return NameOf(ShortNames, day);
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    return TFormatter(value).Format(pattern);
}

} // namespace vmc
