/*
 * Checks the German texts built from dates and schedules: formatted dates, weekday names, interval
 * phrases, whole job descriptions and times relative to today. Most tests walk a table of named
 * cases and put the case name into the failure trace. Monday, 5 March 2007 is the common reference
 * day, so weekday results can be worked out from it. Only the relative times depend on the current
 * time, which a manual clock fixes.
 */
#include "case_name.h"
#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_schedtext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vmc;
using vmc::test::TNamedCase;

// Covers the pattern letters, quoted text and what is left unchanged: single letters such as d, m,
// y and h are copied as they stand, and a quote that is never closed runs to the end of the
// pattern.
TEST(DateFormat, PatternElements) {
    // Single-digit day, month and milliseconds show the padding with zeros: 05, 03 and 007.
    const TDateTime t = EncodeDateTime(2007, 3, 5, 14, 30, 15, 7);
    // The letters mm mean minutes when they follow the hour and the month otherwise. In "hhmm
    // dd.mm" the first mm therefore gives 30 and the second 03.
    const struct : TNamedCase {
        const char* Pattern;
        const char* Text;
    } cases[] = {
        {"AllElements", "dd.mm.yyyy hh:nn:ss,zzz", "05.03.2007 14:30:15,007"},
        {"TrailingComma", "dd.mm.yyyy hh:nn:ss,", "05.03.2007 14:30:15,"},
        {"DayAbbreviation", "ddd., dd.mm. hh:nn", "Mo., 05.03. 14:30"},
        {"DayName", "dddd hh:nn", "Montag 14:30"},
        {"MonthAfterHour", "hh:mm", "14:30"},
        {"HourMinuteRun", "hhmm dd.mm", "1430 05.03"},
        {"IsoDate", "yyyy-mm-ddThh:nn:ss", "2007-03-05T14:30:15"},
        {"QuotedText", "\"Heute ist \"dddd\", der \"dd.", "Heute ist Montag, der 05."},
        {"OpenQuote", "\"offen", "offen"},
        {"SingleLetters", "d.m.y h", "d.m.y h"},
        {"Empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FormatDateTime(c.Pattern, t), c.Text) << c.Pattern;
    }
    // Adds 0.4 milliseconds to the last millisecond of the year. The fraction must be dropped;
    // rounding it up would turn the text into the first of January 2008.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss,zzz",
                             EncodeDateTime(2007, 12, 31, 23, 59, 59, 999) + 0.4 / 86400000),
              "31.12.2007 23:59:59,999");
    EXPECT_EQ(FormatDateTime("hh:nn:ss", EncodeTime(0, 0, 0)), "00:00:00");
}

TEST(DateFormat, GermanWeekDayNames) {
    const char* longNames[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                               "Freitag", "Samstag",  "Sonntag"};
    const char* shortNames[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    // The weekday values serve as index into both tables, with Monday as 0. Adding the same number
    // to 5 March, a Monday, gives the matching date, up to Sunday, 11 March.
    for (int day = wdMonday; day <= wdSunday; ++day) {
        EXPECT_EQ(WeekDayName(static_cast<TWeekDay>(day)), longNames[day]);
        EXPECT_EQ(WeekDayShortName(static_cast<TWeekDay>(day)), shortNames[day]);
        EXPECT_EQ(FormatDateTime("ddd dddd", EncodeDate(2007, 3, 5 + day)),
                  std::string(shortNames[day]) + " " + longNames[day]);
    }
    // Values past Sunday give an empty text instead of reading beyond the names.
    EXPECT_EQ(WeekDayName(static_cast<TWeekDay>(7)), "");
    EXPECT_EQ(WeekDayShortName(static_cast<TWeekDay>(200)), "");
}

TEST(ScheduleText, IntervalAndTimeTexts) {
    // An interval of 0 reads the same as 1, so a job without a set interval still gets a sensible
    // phrase.
    EXPECT_EQ(WeeksText(0), "jede Woche");
    EXPECT_EQ(WeeksText(1), "jede Woche");
    EXPECT_EQ(WeeksText(2), "alle 2 Wochen");
    EXPECT_EQ(WeeksText(65535), "alle 65535 Wochen");
    EXPECT_EQ(MonthsText(0), "jeden Monat");
    EXPECT_EQ(MonthsText(1), "jeden Monat");
    EXPECT_EQ(MonthsText(3), "alle 3 Monate");
    EXPECT_EQ(HourMinuteText(EncodeTime(8, 5, 0)), "08:05");
    // Seconds are cut off, not rounded: one millisecond before midnight is still 23:59.
    EXPECT_EQ(HourMinuteText(EncodeDateTime(2007, 3, 5, 23, 59, 59, 999)), "23:59");
    EXPECT_EQ(HourMinuteText(0), "00:00");
}

// Monday is the lowest bit, so 31 is Monday to Friday, 96 (32 + 64) is Saturday and Sunday, and 63
// leaves out only Sunday. The full week, the working days and the weekend have words of their own;
// other sets are listed in week order. An empty set keeps the opening words without a trailing
// space.
TEST(ScheduleText, WeekDaySets) {
    const struct : TNamedCase {
        TWeekDays Days;
        const char* Text;
    } cases[] = {
        {"EveryDay", TWeekDays(127), "täglich"},
        {"WorkingDays", TWeekDays(31), "werktäglich"},
        {"Weekends", TWeekDays(96), "an Wochenenden"},
        {"MondayThursday", {wdMonday, wdThursday}, "täglich jeden Mo., Do."},
        {"SundayOnly", {wdSunday}, "täglich jeden So."},
        {"FiveDays",
         {wdTuesday, wdWednesday, wdFriday, wdSaturday, wdSunday},
         "täglich jeden Di., Mi., Fr., Sa., So."},
        {"AllButSunday", TWeekDays(63), "täglich jeden Mo., Di., Mi., Do., Fr., Sa."},
        {"NoDays", TWeekDays(), "täglich jeden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WeekDaysText(c.Days), c.Text) << int(c.Days.Bits());
    }
}

// The unit of Interval depends on the frequency: minutes for daily jobs, weeks for weekly ones and
// months for monthly ones. Fields that a case does not set keep the value of a new job, and
// several expected texts rely on that.
TEST(ScheduleText, Descriptions) {
    TJobList list;
    const struct : TNamedCase {
        std::function<void(TScheduledJob&)> Setup;
        const char* Text;
    } cases[] = {
        {"Once", [](TScheduledJob& j) { j.Frequency = frOnce; }, "einmalig"},
        {"WorkingDaysWindow",
         [](TScheduledJob& j) {
             j.Frequency = frDaily;
             j.WeekDays = TWeekDays(31);
             j.StartTime = EncodeTime(8, 0, 0);
             j.EndTime = EncodeTime(18, 0, 0);
             j.Interval = 60;
         },
         "werktäglich in der Zeit von 08:00 bis 18:00 alle 60 Minuten"},
        {"WholeDayWindow",
         [](TScheduledJob& j) {
             j.Frequency = frDaily;
             j.WeekDays = TWeekDays(127);
             // StartTime is left alone, and the text shows it as 00:00.
             j.EndTime = EncodeTime(23, 59, 0);
             j.Interval = 15;
         },
         "täglich in der Zeit von 00:00 bis 23:59 alle 15 Minuten"},
        {"IntervalZero",
         [](TScheduledJob& j) {
             j.Frequency = frDaily;
             j.WeekDays = TWeekDays(127);
             // Interval is not set here, and the text is expected to say 1 minute, not 0.
             j.EndTime = EncodeTime(23, 59, 0);
         },
         "täglich in der Zeit von 00:00 bis 23:59 alle 1 Minuten"},
        {"WeeklyTwoDays",
         [](TScheduledJob& j) {
             j.Frequency = frWeekly;
             j.WeekDays = {wdMonday, wdThursday};
             // Only the time of day is filled in, as the weekdays decide the date.
             j.DateTime = EncodeTime(8, 0, 0);
             j.Interval = 1;
         },
         "täglich jeden Mo., Do. um 08:00 Uhr jede Woche"},
        {"DailyNoDays",
         [](TScheduledJob& j) {
             j.Frequency = frDaily;
             j.StartTime = EncodeTime(8, 0, 0);
             j.EndTime = EncodeTime(18, 0, 0);
             j.Interval = 30;
         },
         "täglich jeden in der Zeit von 08:00 bis 18:00 alle 30 Minuten"},
        {"WeeklyNoDays",
         [](TScheduledJob& j) {
             j.Frequency = frWeekly;
             j.DateTime = EncodeTime(8, 0, 0);
             j.Interval = 1;
         },
         "täglich jeden um 08:00 Uhr jede Woche"},
        {"WeekendsFortnightly",
         [](TScheduledJob& j) {
             j.Frequency = frWeekly;
             j.WeekDays = TWeekDays(96);
             j.DateTime = EncodeTime(9, 30, 0);
             j.Interval = 2;
         },
         "an Wochenenden um 09:30 Uhr alle 2 Wochen"},
        {"MonthlyFifteenth",
         [](TScheduledJob& j) {
             j.Frequency = frMonthly;
             j.Day = 15;
             j.DateTime = EncodeTime(10, 0, 0);
             j.Interval = 1;
         },
         "am 15. Tag jeden Monats um 10:00 jeden Monat"},
        {"MonthlyLastDay",
         [](TScheduledJob& j) {
             j.Frequency = frMonthly;
             // Day is not set, which is described as the last day of the month.
             j.DateTime = EncodeTime(10, 0, 0);
             j.Interval = 1;
         },
         "am letzten Tag jeden Monats um 10:00 jeden Monat"},
        {"SecondTuesday",
         [](TScheduledJob& j) {
             j.Frequency = frMonthly;
             // A negative Day counts weekdays within the month instead of naming a date: -2
             // together with wdTuesday is the second Tuesday.
             j.Day = -2;
             j.WeekDay = wdTuesday;
             j.DateTime = EncodeTime(10, 0, 0);
             j.Interval = 3;
         },
         "am 2. Dienstag jeden Monats um 10:00 alle 3 Monate"},
        {"LastFriday",
         [](TScheduledJob& j) {
             j.Frequency = frMonthly;
             // -5 stands for the last such weekday of the month, not for a fifth one, which many
             // months lack.
             j.Day = -5;
             j.WeekDay = wdFriday;
             j.DateTime = EncodeTime(7, 5, 0);
             j.Interval = 1;
         },
         "am letzten Freitag jeden Monats um 07:05 jeden Monat"},
        {"DayMinusSeven",
         [](TScheduledJob& j) {
             j.Frequency = frMonthly;
             // -7 lies beyond the weekday counts, so it is printed as a plain day number and
             // WeekDay plays no part.
             j.Day = -7;
             j.DateTime = EncodeTime(7, 5, 0);
         },
         "am -7. Tag jeden Monats um 07:05 jeden Monat"},
        {"StartUp",
         [](TScheduledJob& j) {
             j.Frequency = frStartUp;
             j.StartupWaitMinutes = 5;
         },
         "beim Programmstart mit 5 Minuten Verzögerung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a new job from the shared list, so settings of an earlier case cannot
        // leak into its text.
        TScheduledJob& job = *list.Add();
        c.Setup(job);
        EXPECT_EQ(ScheduleDescription(job), c.Text);
    }
}

TEST(ScheduleText, RelativeTimesFromMondayFifthOfMarch) {
    // Today is fixed as Monday 10:00 for the whole test. The clock is declared before the override
    // that refers to it and so is destroyed after it.
    TManualClock clock(EncodeDateTime(2007, 3, 5, 10, 0));
    TClockOverride useClock(clock);
    // Two to six days ahead the weekday name is enough, here Wednesday to Sunday. Seven days ahead
    // is a Monday again, which would be mistaken for today, so the date is given. Past days before
    // yesterday get a date as well, even Saturday, two days back. The year is not shown, as 5
    // March 2008 demonstrates. Zero and negative values give an empty text.
    const struct : TNamedCase {
        TDateTime X;
        const char* Text;
    } cases[] = {
        {"Zero", 0, ""},
        {"Negative", -1.5, ""},
        {"LaterToday", EncodeDateTime(2007, 3, 5, 14, 30), "14:30"},
        {"Midnight", EncodeDateTime(2007, 3, 5, 0, 0), "00:00"},
        {"Yesterday", EncodeDateTime(2007, 3, 4, 9, 5), "gestern 09:05"},
        {"Tomorrow", EncodeDateTime(2007, 3, 6, 8, 0), "morgen 08:00"},
        {"Wednesday", EncodeDateTime(2007, 3, 7, 8, 0), "Mittwoch 08:00"},
        {"Thursday", EncodeDateTime(2007, 3, 8, 8, 0), "Donnerstag 08:00"},
        {"Sunday", EncodeDateTime(2007, 3, 11, 8, 0), "Sonntag 08:00"},
        {"NextMonday", EncodeDateTime(2007, 3, 12, 8, 0), "Mo., 12.03. 08:00"},
        {"EarlierThisMonth", EncodeDateTime(2007, 3, 1, 17, 0), "Do., 01.03. 17:00"},
        {"LastSaturday", EncodeDateTime(2007, 3, 3, 17, 0), "Sa., 03.03. 17:00"},
        {"NextYear", EncodeDateTime(2008, 3, 5, 7, 0), "Mi., 05.03. 07:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RelativeTimeText(c.X), c.Text) << c.X;
    }
}
