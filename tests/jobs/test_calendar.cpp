/*
 * Checks the calendar arithmetic that job planning rests on: leap years, month lengths, month
 * shifts and weekdays. Most tests walk a table of named cases, and SCOPED_TRACE puts the case's
 * name into a failure, since the loop runs within one test. Dates are day numbers with the time as
 * a fraction, so the expected values for month ends and shifts have no time of day.
 */
#include "vmc_calendar.h"

#include "case_name.h"

#include <gtest/gtest.h>

using namespace vmc;
using vmc::test::TNamedCase;

TEST(Calendar, LeapYearsFollowTheGregorianRule) {
    const struct : TNamedCase {
        int Year;
        bool Leap;
    } cases[] = {{"CenturyNotBy400", 1900, false}, {"CenturyBy400", 2000, true}, {"ByFour", 2004, true},
                 {"NotByFour", 2007, false},       {"NextCentury", 2100, false}, {"NextBy400", 2400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(YearIsLeap(c.Year), c.Leap) << c.Year;
    }
}

// Months 0 and 13 give length 0, so a caller can tell a month that does not exist by the result.
TEST(Calendar, MonthLengths) {
    const struct : TNamedCase {
        int Year, Month, Days;
    } cases[] = {
        {"FebruaryLeap", 2004, 2, 29}, {"FebruaryCommon", 2007, 2, 28}, {"April", 2007, 4, 30},
        {"January", 2007, 1, 31},      {"December", 2007, 12, 31},      {"February2000", 2000, 2, 29},
        {"February1900", 1900, 2, 28}, {"MonthZero", 2007, 0, 0},       {"MonthThirteen", 2007, 13, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MonthLength(c.Year, c.Month), c.Days) << c.Year << "-" << c.Month;
    }
}

// Too large a part gives 0 and is not capped: 30 February does not become 28 February. A year,
// month or day of 0 counts as 1 instead, so 2007-0-0 is 1 January 2007.
TEST(Calendar, SafeEncodeDateGivesZeroForDatesThatDoNotExist) {
    EXPECT_EQ(SafeEncodeDate(2007, 2, 30), 0);
    EXPECT_EQ(SafeEncodeDate(2007, 13, 1), 0);
    EXPECT_EQ(SafeEncodeDate(10000, 1, 1), 0);
    EXPECT_EQ(SafeEncodeDate(2007, 0, 0), EncodeDate(2007, 1, 1));
    EXPECT_EQ(SafeEncodeDate(0, 1, 1), EncodeDate(1, 1, 1));
    EXPECT_EQ(SafeEncodeDate(2008, 2, 29), EncodeDate(2008, 2, 29));
}

TEST(Calendar, FirstAndLastOfMonthAreWholeDays) {
    EXPECT_EQ(FirstOfMonth(EncodeDateTime(2007, 3, 15, 14, 30)), EncodeDate(2007, 3, 1));
    EXPECT_EQ(LastOfMonth(EncodeDate(2007, 12, 15)), EncodeDate(2007, 12, 31));
    EXPECT_EQ(LastOfMonth(EncodeDateTime(2008, 2, 10, 23, 59)), EncodeDate(2008, 2, 29));
    EXPECT_EQ(LastOfMonth(EncodeDate(2007, 2, 1)), EncodeDate(2007, 2, 28));
    // The last month of the range: the first of the following month would lie in year 10000, which
    // SafeEncodeDate answers with 0.
    EXPECT_EQ(LastOfMonth(EncodeDate(9999, 12, 1)), EncodeDate(9999, 12, 31));
}

TEST(Calendar, ShiftMonthsCapsTheDayAtTheMonthsEnd) {
    const struct : TNamedCase {
        int Count;
        TDateTime From, To;
    } cases[] = {
        {"IntoShortFebruary", 1, EncodeDate(2007, 1, 31), EncodeDate(2007, 2, 28)},
        {"IntoLeapFebruary", 1, EncodeDate(2008, 1, 31), EncodeDate(2008, 2, 29)},
        {"AcrossTheYear", 3, EncodeDate(2007, 11, 15), EncodeDate(2008, 2, 15)},
        {"LeapDayToCommonYear", 12, EncodeDate(2008, 2, 29), EncodeDate(2009, 2, 28)},
        {"LeapDayToLeapYear", 48, EncodeDate(2008, 2, 29), EncodeDate(2012, 2, 29)},
        {"DecemberToJanuary", 1, EncodeDate(2007, 12, 31), EncodeDate(2008, 1, 31)},
        {"ZeroDropsTheTime", 0, EncodeDateTime(2007, 3, 5, 17, 45), EncodeDate(2007, 3, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ShiftMonths(c.Count, c.From), c.To) << c.Count << " from " << c.From;
    }
}

// Day zero is a Saturday and the day before it a Friday, so the count must also hold for negative
// day numbers, where a plain remainder in C++ turns negative. A time of 23:59 must not round up to
// the next weekday.
TEST(Calendar, WeekDayOfDateCountsFromMonday) {
    const struct : TNamedCase {
        TDateTime Date;
        TWeekDay Day;
    } cases[] = {
        {"Monday", EncodeDate(2007, 3, 5), wdMonday},
        {"Sunday", EncodeDate(2007, 3, 11), wdSunday},
        {"DayZero", EncodeDate(1899, 12, 30), wdSaturday},
        {"LateEvening", EncodeDateTime(2007, 3, 8, 23, 59), wdThursday},
        {"LeapDay", EncodeDate(2008, 2, 29), wdFriday},
        {"BeforeDayZero", EncodeDate(1899, 12, 29), wdFriday},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WeekDayOfDate(c.Date), c.Day) << c.Date;
    }
}

TEST(Calendar, DateInWeekDaysTestsMembership) {
    const TDateTime monday = EncodeDate(2007, 3, 5);
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(DateInWeekDays(TWeekDays(), monday + i));
        EXPECT_TRUE(DateInWeekDays(TWeekDays(127), monday + i));
        // 31 is 1+2+4+8+16, the five bits from Monday to Friday, so the days at offsets 5 and 6
        // fall outside.
        EXPECT_EQ(DateInWeekDays(TWeekDays(31), monday + i), i < 5) << i;
    }
    EXPECT_TRUE(DateInWeekDays({wdMonday, wdThursday}, monday + 3));
    EXPECT_FALSE(DateInWeekDays({wdMonday, wdThursday}, monday + 2));
}
