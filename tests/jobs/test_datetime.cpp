/*
 * Tests the number that stands for a moment and the clock that supplies it. The whole part of the
 * number counts days, with 0 for 1899-12-30, and the fraction is the time of day; times of day are
 * compared through ToMSecs, so that tiny rounding differences in the fraction do not matter. The
 * clock tests change state that the whole process shares, the clock in use and the TZ variable,
 * and put it back before they end.
 */
#include "case_name.h"
#include "vmc_clock.h"
#include "vmc_datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

using namespace vmc;
using vmc::test::TNamedCase;

TEST(DateTime, EncodesKnownDays) {
    struct Case : TNamedCase {
        int Y, M, D;
        double Days;
    };
    // The 1900 rows fix the leap rule: 1 January is day 2, and 31 days of January and 28 of
    // February lead to 61 for 1 March. With a 29 February it would be 62.
    const Case cases[] = {
        {"DayZero", 1899, 12, 30, 0},        {"DayOne", 1899, 12, 31, 1},
        {"NewYear1900", 1900, 1, 1, 2},      {"No29February1900", 1900, 3, 1, 61},
        {"LeapDay2000", 2000, 2, 29, 36585}, {"AnyDay", 2007, 3, 5, 39146},
        {"UnixEpoch", 1970, 1, 1, 25569},    {"BeforeDayZero", 1899, 12, 29, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Days) << c.Y << "-" << c.M << "-" << c.D;
        const TDateParts back = DecodeDate(c.Days);
        EXPECT_EQ(back.Year, c.Y);
        EXPECT_EQ(back.Month, c.M);
        EXPECT_EQ(back.Day, c.D);
    }
}

TEST(DateTime, DatesAndTimesThatDoNotExistAreErrors) {
    EXPECT_FALSE(TryEncodeDate(2007, 2, 29));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29));
    EXPECT_FALSE(TryEncodeDate(2007, 13, 1));
    EXPECT_FALSE(TryEncodeDate(2007, 4, 31));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000));
    EXPECT_THROW(EncodeDate(2007, 2, 29), std::invalid_argument);
    EXPECT_THROW(EncodeTime(25, 0, 0), std::invalid_argument);
}

TEST(DateTime, SplitsDayAndTimeAtMillisecondResolution) {
    const TDateTime t = EncodeDateTime(2007, 3, 5, 17, 0, 2, 125);
    EXPECT_EQ(DateOf(t), EncodeDate(2007, 3, 5));
    EXPECT_EQ(ToMSecs(TimeOf(t)), ToMSecs(EncodeTime(17, 0, 2, 125)));
    const TTimeParts parts = DecodeTime(t);
    EXPECT_EQ(parts.Hour, 17);
    EXPECT_EQ(parts.Minute, 0);
    EXPECT_EQ(parts.Second, 2);
    EXPECT_EQ(parts.MSec, 125);

    // Before 1899-12-30 the day counts backwards and the time of day forwards.
    const TDateTimeParts early = DecodeDateTime(EncodeDateTime(1899, 12, 29, 6, 0));
    EXPECT_EQ(early.Date.Day, 29);
    EXPECT_EQ(early.Time.Hour, 6);

    // Just below midnight rounds into the next day rather than giving 24:00.
    const TDateTime almost = EncodeDate(2007, 3, 5) + (MSecsPerDay - 0.4) / MSecsPerDay;
    // The moment is 0.4 ms short of midnight, nearer to 24:00 than to 23:59:59.999, so the
    // rounding has to carry into the date as well.
    const TDateTimeParts next = DecodeDateTime(almost);
    EXPECT_EQ(next.Date.Day, 6);
    EXPECT_EQ(next.Time.Hour, 0);
}

TEST(Clock, ManualClockReplacesTheSystemClock) {
    TManualClock manual(EncodeDateTime(2026, 12, 15, 8, 30));
    {
        TClockOverride use(manual);
        EXPECT_EQ(Now(), EncodeDateTime(2026, 12, 15, 8, 30));
        manual.AdvanceMSecs(90 * 60 * 1000);
        EXPECT_EQ(Today(), EncodeDate(2026, 12, 15));
        EXPECT_EQ(ToMSecs(TimeOfDayNow()), ToMSecs(EncodeTime(10, 0, 0)));
    }
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(Clock, LocalTimeFollowsDaylightSavingRules) {
    // The value is copied because setenv may overwrite what getenv returned. Afterwards the
    // pointer only tells an unset TZ from an empty one.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2026-03-29 01:30 UTC is 03:30 CEST, one hour after 01:30 CET at 00:30 UTC.
    EXPECT_EQ(ToMSecs(LocalDateTimeFromUnix(1774747800)), ToMSecs(EncodeDateTime(2026, 3, 29, 3, 30)));
    EXPECT_EQ(ToMSecs(LocalDateTimeFromUnix(1774747800 - 3600)), ToMSecs(EncodeDateTime(2026, 3, 29, 1, 30)));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
