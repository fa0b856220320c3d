// "Verpasste Ausführung nachholen": a run missed while the program was not running, the computer off or
// asleep is made up once, at once. The table gives each job's next run and the moment it makes up.
#include "case_name.h"
#include "test_timezone.h"
#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_nextrun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vmc;
using vmc::test::TCaseName;
using vmc::test::TNamedCase;

namespace {

// 5 March 2007 is a Monday.
TDateTime Mar(int day, int hour = 0, int minute = 0, int second = 0) {
    return EncodeDateTime(2007, 3, day, hour, minute, second);
}
TDateTime Feb(int day, int hour = 0, int minute = 0) {
    return EncodeDateTime(2007, 2, day, hour, minute);
}
TDateTime Apr(int day, int hour = 0, int minute = 0) {
    return EncodeDateTime(2007, 4, day, hour, minute);
}

std::string Text(TDateTime x) {
    return x == 0 ? "-" : FormatDateTime("ddd dd.mm.yyyy hh:nn:ss.zzz", x);
}

using TPlan = std::function<void(TScheduledJob&)>;

// A nightly backup in a window from 02:00 to 04:00, once a day.
TPlan Nightly(bool retrieve) {
    return [retrieve](TScheduledJob& job) {
        job.Frequency = frDaily;
        job.WeekDays = TWeekDays(127);
        job.StartTime = EncodeTime(2, 0, 0);
        job.EndTime = EncodeTime(4, 0, 0);
        job.Interval = 1440;
        job.RetrieveMissedRun = retrieve;
    };
}

// Monday to Friday from 08:00 to 18:00 every hour.
TPlan OfficeHours(bool retrieve) {
    return [retrieve](TScheduledJob& job) {
        job.Frequency = frDaily;
        job.WeekDays = TWeekDays(31);
        job.StartTime = EncodeTime(8, 0, 0);
        job.EndTime = EncodeTime(18, 0, 0);
        job.Interval = 60;
        job.RetrieveMissedRun = retrieve;
    };
}

TPlan ReversedWindow() {
    return [](TScheduledJob& job) {
        OfficeHours(true)(job);
        job.StartTime = EncodeTime(18, 0, 0);
        job.EndTime = EncodeTime(8, 0, 0);
    };
}

TPlan Weekly(TWeekDays days, int hour, uint16_t weeks, bool retrieve = true) {
    return [=](TScheduledJob& job) {
        job.Frequency = frWeekly;
        job.WeekDays = days;
        job.DateTime = EncodeTime(hour, 0, 0);
        job.Interval = weeks;
        job.RetrieveMissedRun = retrieve;
    };
}

TPlan BeforeMidnightOnMondays(bool retrieve) {
    return [retrieve](TScheduledJob& job) {
        Weekly({wdMonday}, 23, 1, retrieve)(job);
        job.DateTime = EncodeTime(23, 59, 30);
    };
}

TPlan MonthlyOnThe15th() {
    return [](TScheduledJob& job) {
        job.Frequency = frMonthly;
        job.Day = 15;
        job.DateTime = EncodeTime(10, 0, 0);
        job.Interval = 1;
    };
}

struct TCatchUpCase : TNamedCase {
    TPlan Plan;
    TDateTime Now;
    TDateTime LastRun;
    TDateTime Next;
    TDateTime Missed; // 0: the job makes nothing up
};

class CatchUpRules : public ::testing::TestWithParam<TCatchUpCase> {};

TEST_P(CatchUpRules, NextRunAndTheMomentMadeUp) {
    const TCatchUpCase& c = GetParam();
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    c.Plan(job);
    job.SetLastRun(c.LastRun);
    EXPECT_EQ(Text(NextRunTime(job, c.Now)), Text(c.Next));
    EXPECT_EQ(Text(MissedRunTime(job, c.Now)), Text(c.Missed));
}

const TCatchUpCase Cases[] = {
    // The examples of the rule.
    {"NightlyBackupMissedWhileOff", Nightly(true), Mar(5, 8), Mar(4, 8), Mar(5, 8), Mar(5, 2)},
    {"NightlyBackupWithoutTheOption", Nightly(false), Mar(5, 8), Mar(4, 8), Mar(6, 2), 0},
    {"FridayAfternoonMadeUpOnSaturday", OfficeHours(true), Mar(10, 10), Mar(9, 12), Mar(10, 10), Mar(9, 13)},
    {"FridaysLastRunOwesNothing", OfficeHours(true), Mar(10, 10), Mar(9, 18), Mar(12, 8), 0},
    {"InsideTheWindowTheDaysRuleHolds", OfficeHours(true), Mar(5, 11, 1), Mar(5, 10, 55), Mar(5, 11, 55), 0},
    {"WeeklyMondayMadeUpOnTuesday", Weekly({wdMonday}, 8, 1), Mar(6, 9), Feb(26, 8), Mar(6, 9), Mar(5, 8)},
    {"EveryTwoWeeksMissedNothing", Weekly({wdMonday}, 8, 2), Mar(6, 9), Feb(26, 8), Mar(12, 8), 0},

    // Around the end of a window: up to a minute past it still belongs to it.
    {"LateTickAtTheWindowEndIsNoCatchUp", OfficeHours(true), Mar(5, 18, 0, 30), Mar(5, 17, 0, 30),
     Mar(5, 18, 0, 30), 0},
    {"WindowEndSlotMadeUpAfterTheWindow", OfficeHours(true), Mar(5, 19), Mar(5, 17, 0, 30), Mar(5, 19),
     Mar(5, 18, 0, 30)},
    {"SlotPastTheWindowEndIsNotOwed", OfficeHours(true), Mar(5, 19), Mar(5, 17, 1, 30), Mar(6, 8), 0},
    {"RunByHandLateInTheWindowOwesNothing", OfficeHours(true), Mar(5, 19), Mar(5, 17, 30), Mar(6, 8), 0},
    {"BeforeTodaysWindowYesterdaysIsMadeUp", Nightly(true), Mar(5, 1), Mar(3, 8), Mar(5, 1), Mar(4, 2)},
    {"BeforeTodaysWindowNothingOwed", Nightly(true), Mar(5, 1), Mar(4, 2, 0, 1), Mar(5, 2), 0},
    {"OnlyTheLatestWindowIsMadeUp", Nightly(true), Mar(9, 12), Mar(1, 2), Mar(9, 12), Mar(9, 2)},
    {"MissedStartOfTheWindowInsideIt", OfficeHours(true), Mar(5, 10), Mar(2, 17), Mar(5, 10), Mar(5, 8)},
    {"LateStartInsideTheWindowWithoutTheOption", OfficeHours(false), Mar(5, 10), Mar(2, 17), Mar(5, 10), 0},
    {"ReversedWindowOwesNothing", ReversedWindow(), Mar(5, 19), Mar(1, 10), 0, 0}, // it never runs at all

    // Around the end of a week.
    {"FridaysLastSlotMadeUpOnMonday", OfficeHours(true), Mar(12, 7), Mar(9, 17), Mar(12, 7), Mar(9, 18)},
    {"SundayMadeUpOnMonday", Weekly({wdSunday}, 20, 1), Mar(5, 8), Feb(25, 20), Mar(5, 8), Mar(4, 20)},
    {"SundayNotYetComeOnSunday", Weekly({wdSunday}, 20, 1), Mar(11, 19), Mar(4, 20), Mar(11, 20), 0},
    {"ARunByHandThatDayWasThatDaysRun", Weekly({wdMonday}, 8, 1), Mar(5, 9), Mar(5, 7), Mar(12, 8), 0},
    {"WeeklyTickLateByLessThanAMinute", Weekly({wdMonday}, 8, 1), Mar(5, 8, 0, 40), Feb(26, 8), Mar(5, 8), 0},
    // Just before midnight: the minute of grace reaches into the next day.
    {"WeeklyBeforeMidnightDueOnWaking", BeforeMidnightOnMondays(true), Mar(6, 0, 0, 10), Feb(26, 23, 59),
     Mar(5, 23, 59, 30), 0},
    {"WeeklyBeforeMidnightWithoutTheOption", BeforeMidnightOnMondays(false), Mar(6, 0, 0, 10),
     Feb(26, 23, 59), Mar(5, 23, 59, 30), 0},
    {"WeeklyBeforeMidnightMadeUpAfterTheGrace", BeforeMidnightOnMondays(true), Mar(6, 0, 0, 31),
     Feb(26, 23, 59), Mar(6, 0, 0, 31), Mar(5, 23, 59, 30)},
    {"WeeklyBeforeMidnightRanInTime", BeforeMidnightOnMondays(true), Mar(6, 0, 0, 10), Mar(5, 23, 59, 30),
     Mar(12, 23, 59, 30), 0},

    // Every n weeks: only the weeks of the cadence count.
    {"EveryTwoWeeksMissedItsWeek", Weekly({wdMonday, wdThursday}, 8, 2), Mar(21, 12), Mar(8, 8), Mar(21, 12),
     Mar(19, 8)},
    {"EveryTwoWeeksInTheWeekBetween", Weekly({wdMonday, wdThursday}, 8, 2), Mar(14, 12), Mar(8, 8),
     Mar(19, 8), 0},
    {"EveryTwoWeeksBeforeTheWeeksMoment", Weekly({wdThursday}, 8, 2), Mar(19, 10), Mar(8, 8), Mar(22, 8), 0},
    {"EveryThreeWeeksLongOff", Weekly({wdMonday}, 8, 3), Apr(6, 12), Mar(5, 8), Apr(6, 12), Mar(26, 8)},

    // Never run: nothing was missed.
    {"NeverRunDailyAfterItsWindow", Nightly(true), Mar(5, 8), 0, Mar(6, 2), 0},
    {"NeverRunDailyInsideItsWindow", OfficeHours(true), Mar(5, 10), 0, Mar(5, 10), 0},
    {"NeverRunWeeklyAfterItsMoment", Weekly({wdMonday}, 8, 1), Mar(5, 9), 0, Mar(12, 8), 0},
    {"NeverRunMonthlyIsDueAndMakesNothingUp", MonthlyOnThe15th(), Mar(20), 0, Mar(20), 0},

    // Monthly jobs catch up whatever the option says.
    {"MonthlyOccurrenceMissed", MonthlyOnThe15th(), Mar(20, 9), Feb(15, 10), Mar(20, 9), Mar(15, 10)},
    {"MonthlyOnTime", MonthlyOnThe15th(), Mar(15, 10, 0, 1), Feb(15, 10), Mar(15, 10, 0, 1), 0},
};

INSTANTIATE_TEST_SUITE_P(Examples, CatchUpRules, ::testing::ValuesIn(Cases), TCaseName());

// Across the change to and from summer time the wall clock skips or repeats an hour; ticks once a second
// of real time, in Berlin.
class CatchUpAcrossSummerTime : public ::testing::Test {
protected:
    void SetUp() override {
        // 2007-03-25 01:00 UTC is 03:00 summer time in Berlin.
        ASSERT_EQ(Text(LocalDateTimeFromUnix(1174784400)), Text(Mar(25, 3))) << "time zone data missing";
    }

    // The starts of the job's runs, the job started whenever it is due.
    std::vector<std::string> Starts(TScheduledJob& job, int month, int day, int hours) {
        const std::time_t first = vmc::test::LocalToUtc(2007, month, day, 1, 0);
        std::vector<std::string> starts;
        for (std::time_t t = first; t < first + hours * 3600; ++t) {
            const TDateTime now = LocalDateTimeFromUnix(t);
            const TDateTime next = NextRunTime(job, now);
            if (next > 0 && next <= now) {
                job.SetLastRun(now);
                starts.push_back(FormatDateTime("dd.mm. hh:nn:ss", now));
            }
        }
        return starts;
    }

    vmc::test::TTimeZone FTimeZone{"Europe/Berlin"};
    TJobList FList;
};

// A window of 02:00 to 02:30 does not exist on the day summer time begins: with the option it is made up
// at 03:00, without it the day has no run.
TEST_F(CatchUpAcrossSummerTime, AWindowInTheSkippedHourIsMadeUpAfterIt) {
    TScheduledJob& job = *FList.Add();
    job.Active = true;
    for (bool retrieve : {true, false}) {
        Nightly(retrieve)(job);
        job.EndTime = EncodeTime(2, 30, 0);
        job.Interval = 30;
        job.SetLastRun(Mar(24, 2, 30));
        EXPECT_EQ(Starts(job, 3, 25, 3),
                  retrieve ? std::vector<std::string>{"25.03. 03:00:00"} : std::vector<std::string>{})
            << retrieve;
    }
}

// The hour from 02:00 to 03:00 comes twice on the day summer time ends: the window runs once and owes
// nothing the second time.
TEST_F(CatchUpAcrossSummerTime, AWindowInTheRepeatedHourRunsOnce) {
    TScheduledJob& job = *FList.Add();
    job.Active = true;
    Nightly(true)(job);
    job.EndTime = EncodeTime(2, 30, 0);
    job.Interval = 60;
    job.SetLastRun(EncodeDateTime(2007, 10, 27, 2, 0));
    EXPECT_EQ(Starts(job, 10, 28, 4), std::vector<std::string>{"28.10. 02:00:00"});
}

// A computer that is switched on at 08:00 and off at 20:00 every day, for two weeks: the nightly backup
// runs once each morning when it is made up, and never without the option; a weekly job runs once after
// each of its missed moments.
TEST(CatchUpOverWeeks, EachMissedRunIsMadeUpOnceADay) {
    TJobList list;
    TScheduledJob& withOption = *list.Add();
    TScheduledJob& without = *list.Add();
    TScheduledJob& weekly = *list.Add();
    for (TScheduledJob* job : {&withOption, &without, &weekly})
        job->Active = true;
    Nightly(true)(withOption);
    Nightly(false)(without);
    Weekly({wdSaturday}, 3, 1)(weekly);
    for (TScheduledJob* job : {&withOption, &without, &weekly})
        job->SetLastRun(Mar(4, 8));
    std::vector<std::string> starts;
    for (int day = 5; day < 19; ++day)
        for (int minute = 0; minute < 12 * 60; ++minute)
            for (TScheduledJob* job : {&withOption, &without, &weekly}) {
                const TDateTime now = Mar(day, 8 + minute / 60, minute % 60);
                const TDateTime next = NextRunTime(*job, now);
                if (next > 0 && next <= now) {
                    job->SetLastRun(now);
                    starts.push_back((job == &weekly ? "W " : "N ") + FormatDateTime("dd.mm. hh:nn", now));
                }
            }
    std::vector<std::string> expected;
    for (int day = 5; day < 19; ++day) {
        expected.push_back("N " + FormatDateTime("dd.mm.", Mar(day)) + " 08:00");
        if (day == 10 || day == 17)
            expected.push_back("W " + FormatDateTime("dd.mm.", Mar(day)) + " 08:00");
    }
    EXPECT_EQ(starts, expected);
}

} // namespace
