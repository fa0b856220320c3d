/*
 * Checks when a job comes due next, for each schedule frequency, with a clock the tests set by
 * hand. A test shapes a job with one of the helpers and then either asks for the next run at a
 * single moment and last run, or plays a row of ticks in which each due job starts and its start
 * becomes the last run the next tick counts from. Because that last run stays in the job, a test
 * that goes on with the same job sets it again first. The last group feeds the ticks with Berlin
 * local time across both clock changes.
 */
#include "case_name.h"
#include "test_timezone.h"
#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_nextrun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace vmc;
using vmc::test::TNamedCase;

namespace {

// 5 March 2007 is a Monday.
TDateTime Mar(int day, int hour = 0, int minute = 0, int second = 0, int msec = 0) {
    return EncodeDateTime(2007, 3, day, hour, minute, second, msec);
}

// Moments are compared as text down to the millisecond, so a tiny rounding difference in a
// fractional day does not count, and a failure shows the weekday, on which many of the rules turn.
std::string Text(TDateTime x) {
    return FormatDateTime("ddd dd.mm.yyyy hh:nn:ss.zzz", x);
}

// A LastRun of 0 means the job has never run; an Expected of 0 means no run is to come.
struct TCase : TNamedCase {
    TDateTime Now;
    TDateTime LastRun;
    TDateTime Expected;
};

class NextRun : public ::testing::Test {
protected:
    // The job is made active because an inactive one has no next run under any frequency. It
    // belongs to a list in the fixture, so the reference stays good for the whole test, also after
    // further jobs are added.
    TScheduledJob& NewJob(TScheduleFrequency frequency) {
        TScheduledJob* job = FList.Add();
        job->Active = true;
        job->Frequency = frequency;
        return *job;
    }

    // Both the clock and the last run are set on each call, so a case does not depend on the one
    // before it.
    TDateTime NextAt(TScheduledJob& job, TDateTime now, TDateTime lastRun) {
        FClock.Set(now);
        job.SetLastRun(lastRun);
        return NextRunTime(job);
    }

    void ExpectCases(TScheduledJob& job, std::initializer_list<TCase> cases) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            EXPECT_EQ(Text(NextAt(job, c.Now, c.LastRun)), Text(c.Expected))
                << "now " << Text(c.Now) << ", last run " << Text(c.LastRun);
        }
    }

    // Drives the job the way the scheduler tick does: at each moment, a job that is due starts and its
    // last run becomes that moment. Returns the start times.
    std::vector<std::string> Ticks(TScheduledJob& job, int64_t count,
                                   const std::function<TDateTime(int64_t)>& at) {
        std::vector<std::string> starts;
        for (int64_t i = 0; i < count; ++i) {
            FClock.Set(at(i));
            const TDateTime next = NextRunTime(job);
            // 0 stands for no next run and lies before any present moment, so without the first
            // test a job that is not to run would start at each tick.
            if (next > 0 && Now() >= next) {
                job.SetLastRun(Now());
                starts.push_back(FormatDateTime("dd.mm.yyyy hh:nn:ss", Now()));
            }
        }
        return starts;
    }

    // Both ends are ticked, hence the + 1: from 08:00:01 to 08:03:00 in steps of 1000 ms is 179
    // steps and 180 ticks. Each moment is counted in whole milliseconds from the first, so no
    // rounding adds up over a long row.
    std::vector<std::string> TicksEvery(TScheduledJob& job, TDateTime from, TDateTime to, int64_t stepMSecs) {
        const int64_t first = ToMSecs(from);
        return Ticks(job, (ToMSecs(to) - first) / stepMSecs + 1,
                     [&](int64_t i) { return FromMSecs(first + i * stepMSecs); });
    }

    TJobList FList;
    TManualClock FClock;
    // Declared after FClock, which it refers to: members are destroyed in reverse order, so the
    // override ends while its clock still exists.
    TClockOverride FOverride{FClock};
};

// Monday to Friday, 08:00 to 18:00. Interval counts minutes for a daily job, but weeks for a
// weekly and months for a monthly one.
void OfficeHours(TScheduledJob& job, bool retrieveMissedRun) {
    job.WeekDays = TWeekDays(31);
    job.StartTime = EncodeTime(8, 0, 0);
    job.EndTime = EncodeTime(18, 0, 0);
    job.Interval = 60;
    job.RetrieveMissedRun = retrieveMissedRun;
}

// DateTime holds only a time of day here; the days come from WeekDays. For a job that runs once
// the same field holds the full moment.
void MondayAndThursdayAtEight(TScheduledJob& job, uint16_t weeks, bool retrieveMissedRun) {
    job.WeekDays = {wdMonday, wdThursday};
    job.DateTime = EncodeTime(8, 0, 0);
    job.Interval = weeks;
    job.RetrieveMissedRun = retrieveMissedRun;
}

// The weekday counts only when day is negative, so tests with a plain day of the month leave it at
// its default. RetrieveMissedRun is not touched.
void MonthlyAtTen(TScheduledJob& job, int32_t day, uint16_t months, TWeekDay weekDay = wdMonday) {
    job.Day = day;
    job.WeekDay = weekDay;
    job.DateTime = EncodeTime(10, 0, 0);
    job.Interval = months;
}

} // namespace

TEST_F(NextRun, InactiveJobsHaveNoNextRun) {
    for (TScheduleFrequency f : {frOnce, frDaily, frWeekly, frMonthly, frStartUp}) {
        TScheduledJob& job = NewJob(f);
        // The job gets days, a window and a moment of its own, so that being inactive is what
        // leaves it without a next run.
        OfficeHours(job, true);
        job.DateTime = Mar(5, 14);
        job.Active = false;
        EXPECT_EQ(NextAt(job, Mar(5, 10), 0), 0) << int(f);
        EXPECT_EQ(NextAt(job, Mar(5, 10), Mar(1, 10)), 0) << int(f);
    }
}

TEST_F(NextRun, OnceRunsAtItsMomentUntilItHasRun) {
    TScheduledJob& job = NewJob(frOnce);
    job.DateTime = Mar(5, 14);
    // At 14:00:01 a job that has not run still answers 14:00. That is no later than now, so a tick
    // that comes late starts it; once a last run is set the answer is 0.
    ExpectCases(job, {
                         {"BeforeItsMoment", Mar(5, 10), 0, Mar(5, 14)},
                         {"JustAfterNotRun", Mar(5, 14, 0, 1), 0, Mar(5, 14)},
                         {"HasRun", Mar(5, 15), Mar(5, 14, 0, 1), 0},
                     });
    // Without a moment there is nothing to wait for, even though the job is active and has no last
    // run.
    job.DateTime = 0;
    EXPECT_EQ(NextAt(job, Mar(5, 10), 0), 0);
}

TEST_F(NextRun, DailyRunsEveryIntervalInsideTheWindow) {
    TScheduledJob& job = NewJob(frDaily);
    OfficeHours(job, false);
    // The candidate is the last run plus 60 minutes, then fitted to the window. 17:00:02 gives
    // 18:00:02, within the minute allowed past 18:00, while 17:01:01 gives 18:01:01 and moves to
    // the next day at 08:00. A run at 07:10 leads to 08:10, but one at 06:00 leads to 07:00,
    // before the window, and so to 08:00. Where the interval has long passed, as after Friday's
    // run, the answer is now itself.
    ExpectCases(job, {
                         {"BeforeTheWindow", Mar(5, 7, 30), Mar(2, 17, 0, 2), Mar(5, 8)},
                         {"DueAtTheStart", Mar(5, 8, 0, 1), Mar(2, 17, 0, 2), Mar(5, 8, 0, 1)},
                         {"IntervalAfterTheLastRun", Mar(5, 8, 30), Mar(5, 8, 0, 1), Mar(5, 9, 0, 1)},
                         // A candidate up to a minute past the window's end still counts inside it.
                         {"MinutePastTheEndCounts", Mar(5, 17, 30), Mar(5, 17, 0, 2), Mar(5, 18, 0, 2)},
                         {"PastTheEndNextDay", Mar(5, 17, 30), Mar(5, 17, 1, 1), Mar(6, 8)},
                         {"WeekendSkipped", Mar(10, 12), Mar(9, 17), Mar(12, 8)},
                         {"RunOnTheWeekend", Mar(10, 10, 30), Mar(10, 10), Mar(12, 8)},
                         {"RunBeforeTheWindow", Mar(5, 6, 30), Mar(5, 6), Mar(5, 8)},
                         {"EarlyRunShiftsTheSlots", Mar(5, 7, 30), Mar(5, 7, 10), Mar(5, 8, 10)},
                         {"WindowEndSlot", Mar(5, 17, 59), Mar(5, 17, 0), Mar(5, 18)},
                         {"FridayEveningToMonday", Mar(9, 19), Mar(9, 17, 0, 5), Mar(12, 8)},
                     });
}

TEST_F(NextRun, DailyWithoutWeekDaysOrWithAnEmptyWindowNeverComesDue) {
    TScheduledJob& job = NewJob(frDaily);
    OfficeHours(job, false);
    job.WeekDays = TWeekDays();
    EXPECT_EQ(NextAt(job, Mar(5, 9), 0), 0);

    OfficeHours(job, false);
    // A window whose end lies before its start does not reach over midnight: three days of ticks a
    // minute apart start nothing.
    job.StartTime = EncodeTime(18, 0, 0);
    job.EndTime = EncodeTime(8, 0, 0);
    EXPECT_TRUE(TicksEvery(job, Mar(5), Mar(8), 60000).empty());
}

TEST_F(NextRun, DailyWindowEndIsASlotEvenForALateTick) {
    TScheduledJob& job = NewJob(frDaily);
    OfficeHours(job, false);
    // Ticks half a second after each full second: the window's last slot and a window that is only a
    // moment long both still run.
    const auto halfPast = [](TDateTime from) { return FromMSecs(ToMSecs(from) + 500); };
    // The runs fall on 15:59:00.5, 16:59:00.5 and 17:59:00.5; the text leaves out the half second.
    // The next would be 18:59:00.5, outside the window.
    EXPECT_EQ(
        TicksEvery(job, halfPast(Mar(5, 15, 59)), Mar(5, 19), 1000),
        (std::vector<std::string>{"05.03.2007 15:59:00", "05.03.2007 16:59:00", "05.03.2007 17:59:00"}));
    // The ticks above left a last run at 17:59 on the same day, which would keep the job from
    // running that morning.
    job.SetLastRun(0);
    job.EndTime = job.StartTime;
    // The window is now 08:00 to 08:00, and the first tick to reach it comes at 08:00:00.5, half a
    // second after its end. The minute allowed past the end lets it count.
    EXPECT_EQ(TicksEvery(job, halfPast(Mar(5, 7, 59)), Mar(6, 9), 1000),
              (std::vector<std::string>{"05.03.2007 08:00:00", "06.03.2007 08:00:00"}));
}

TEST_F(NextRun, DailyRunAfterMidnightWaitsForThatDaysWindow) {
    TScheduledJob& job = NewJob(frDaily);
    job.WeekDays = TWeekDays(127);
    job.StartTime = EncodeTime(22, 0, 0);
    job.EndTime = EncodeTime(23, 59, 0);
    job.Interval = 60;
    // A run at 23:30 would make 00:30 the next run, outside the window that only opens at 22:00.
    ExpectCases(job, {{"LateRun", Mar(5, 23, 45), Mar(5, 23, 30), Mar(6, 22)}});
    // This candidate misses the window at its other side: 17:30 plus 60 minutes is 18:30, after
    // the end, and with the weekend not selected the next start is Monday the 12th.
    OfficeHours(job, false);
    ExpectCases(job, {{"FridayLateRun", Mar(9, 17, 45), Mar(9, 17, 30), Mar(12, 8)}});
}

TEST_F(NextRun, DailyCatchUpKeepsTheRunsOnTheirSlots) {
    TScheduledJob& job = NewJob(frDaily);
    OfficeHours(job, true);
    // A missed slot is answered with now itself. After a run at 09:00:01 the slot 10:00:01 is past
    // at 11:30, so the job is due at 11:30, and the run after it at 12:30. This holds only inside
    // the window: the slot 18:59:30 lies beyond the end and gives way to the next morning.
    ExpectCases(job,
                {
                    // Before the window the rule is the same as without catching up.
                    {"BeforeTheWindow", Mar(5, 7, 30), Mar(5, 7, 10), Mar(5, 8, 10)},
                    {"EarlyRunInTheWindow", Mar(5, 8, 5), Mar(5, 7, 10), Mar(5, 8, 10)},
                    {"SlotsMissedSinceFriday", Mar(5, 12), Mar(2, 17), Mar(5, 12)},
                    // Each further run comes an interval after the start of the one before.
                    {"IntervalFromTheLastStart", Mar(5, 9, 30), Mar(5, 9, 0, 0, 400), Mar(5, 10, 0, 0, 400)},
                    // Missed slots come due at once, then the interval counts from that run.
                    {"MissedSlotsDueAtOnce", Mar(5, 11, 30), Mar(5, 9, 0, 1), Mar(5, 11, 30)},
                    {"IntervalFromTheCatchUp", Mar(5, 11, 30, 1), Mar(5, 11, 30), Mar(5, 12, 30)},
                    {"SecondsKept", Mar(5, 9, 59, 45), Mar(5, 9, 59, 30), Mar(5, 10, 59, 30)},
                    // The end of the window is part of it.
                    {"WindowEndIncluded", Mar(5, 17, 30), Mar(5, 17, 0, 1), Mar(5, 18, 0, 1)},
                    {"AfterTheWindowsEnd", Mar(5, 18, 0, 1), Mar(5, 18, 0, 0, 300), Mar(6, 8)},
                    // A slot missed at the window's end is not caught up after the window.
                    {"EndSlotNotCaughtUp", Mar(5, 18, 59, 30), Mar(5, 17, 59, 30), Mar(6, 8)},
                });

    job.SetLastRun(0);
    // The scheduler is off between 09:30 and 11:30, so the slots at 10:00 and 11:00 both pass. One
    // run at 11:30 makes up for the two, and the hours then count from it.
    std::vector<std::string> starts = TicksEvery(job, Mar(5, 7, 59), Mar(5, 9, 30), 1000);
    starts.push_back("-- scheduler off --");
    const auto later = TicksEvery(job, Mar(5, 11, 30), Mar(5, 13, 30), 1000);
    starts.insert(starts.end(), later.begin(), later.end());
    EXPECT_EQ(starts, (std::vector<std::string>{"05.03.2007 08:00:00", "05.03.2007 09:00:00",
                                                "-- scheduler off --", "05.03.2007 11:30:00",
                                                "05.03.2007 12:30:00", "05.03.2007 13:30:00"}));
}

// A job that runs once per window begins each day's window at its start, however late it ran the day
// before; a run of the same day before the window still moves it, shorter intervals float across days,
// and an interval beyond a day is kept.
TEST_F(NextRun, DailyOncePerWindowBeginsEachDaysWindowAtItsStart) {
    TScheduledJob& nightly = NewJob(frDaily);
    nightly.WeekDays = TWeekDays(127);
    nightly.StartTime = EncodeTime(2, 0, 0);
    nightly.EndTime = EncodeTime(4, 0, 0);
    // 1440 minutes are a full day, so last run plus interval would carry a late start on: 02:30
    // would lead to 02:30 the next night, and a run at 08:00 to 08:00, after the window has
    // closed. The expected answer is 02:00 in each case, with and without catching up.
    nightly.Interval = 1440;
    for (bool retrieve : {true, false}) {
        nightly.RetrieveMissedRun = retrieve;
        ExpectCases(nightly, {
                                 // made up at 08:00 after a night switched off
                                 {"CatchUpAtEight", Mar(5, 12), Mar(5, 8), Mar(6, 2)},
                                 {"CatchUpAtEightNextNight", Mar(6, 1), Mar(5, 8), Mar(6, 2)},
                                 // started late, at 02:30
                                 {"LateStart", Mar(5, 12), Mar(5, 2, 30), Mar(6, 2)},
                                 {"LateStartNextNight", Mar(6, 1, 59), Mar(5, 2, 30), Mar(6, 2)},
                                 // by hand that night before the window, then in the window the night after
                                 {"ByHandBeforeTheWindow", Mar(5, 1, 30), Mar(5, 1), Mar(6, 2)},
                                 {"InTheWindow", Mar(5, 3), Mar(5, 2, 0, 0, 200), Mar(6, 2)},
                             });
    }
    nightly.Interval = 2880; // only a hand-edited file holds an interval beyond a day
    // 2880 minutes are two days: 02:30 on the 5th leads to 02:30 on the 7th, not pulled back to
    // 02:00.
    ExpectCases(nightly, {{"IntervalBeyondADay", Mar(6, 1), Mar(5, 2, 30), Mar(7, 2, 30)}});

    nightly.Interval = 1440;
    nightly.RetrieveMissedRun = true;
    // With the last run on the 4th at 08:00, the start at 02:00 on the 5th is past when the ticks
    // begin. It is made up at the first tick, 08:00, although the window closed at 04:00.
    nightly.SetLastRun(Mar(4, 8));
    EXPECT_EQ(TicksEvery(nightly, Mar(5, 8), Mar(8, 12), 1000),
              (std::vector<std::string>{"05.03.2007 08:00:00", "06.03.2007 02:00:00", "07.03.2007 02:00:00",
                                        "08.03.2007 02:00:00"}))
        << "made up once, then at the window's start every night";

    TScheduledJob& allDay = NewJob(frDaily);
    allDay.WeekDays = TWeekDays(127);
    allDay.StartTime = EncodeTime(0, 0, 0);
    allDay.EndTime = EncodeTime(23, 59, 0);
    allDay.Interval = 120;
    // With an interval shorter than a day the candidate is kept across midnight: 23:30 plus 120
    // minutes is 01:30, not the window's start at 00:00.
    ExpectCases(allDay, {{"FloatsAcrossMidnight", Mar(5, 23, 45), Mar(5, 23, 30), Mar(6, 1, 30)}});

    TScheduledJob& office = NewJob(frDaily);
    OfficeHours(office, false);
    ExpectCases(office, {{"SameDayRunBeforeTheWindow", Mar(5, 7, 30), Mar(5, 7, 10), Mar(5, 8, 10)}});
}

TEST_F(NextRun, DailyIntervalZeroMeansEveryMinute) {
    TScheduledJob& job = NewJob(frDaily);
    OfficeHours(job, false);
    job.Interval = 0;
    ExpectCases(job, {{"NextMinute", Mar(5, 8, 10, 30), Mar(5, 8, 10), Mar(5, 8, 11)}});
    job.SetLastRun(0);
    // The starts are 08:00:01, 08:01:01 and 08:02:01; a fourth at 08:03:01 would come one second
    // after the last tick.
    EXPECT_EQ(TicksEvery(job, Mar(5, 8, 0, 1), Mar(5, 8, 3), 1000).size(), 3u);
}

TEST_F(NextRun, WeeklyRunsOnTheSelectedDaysAtItsTime) {
    TScheduledJob& job = NewJob(frWeekly);
    MondayAndThursdayAtEight(job, 1, false);
    // The 5th is a Monday, the 1st and the 8th are Thursdays. For the minute after 08:00 the
    // answer stays 08:00, which a tick takes as due. At 09:00 Monday counts as missed, and without
    // catching up the answer moves to Thursday.
    ExpectCases(job, {
                         {"BeforeMondaysTime", Mar(5, 7), Mar(1, 8), Mar(5, 8)},
                         {"AfterMondaysRun", Mar(5, 9), Mar(5, 8, 0, 1), Mar(8, 8)},
                         {"MondayMissed", Mar(5, 9), Mar(1, 8), Mar(8, 8)},
                         // A tick that lands a little after the moment still starts the job.
                         {"TickJustAfter", Mar(5, 8, 0, 0, 700), Mar(1, 8), Mar(5, 8)},
                         {"TickWithinTheMinute", Mar(5, 8, 0, 59), Mar(1, 8), Mar(5, 8)},
                         {"WeekendToMonday", Mar(10, 9), Mar(8, 8), Mar(12, 8)},
                     });
    // An interval of 0 weeks works as 1: Monday follows the run of the Thursday before. With
    // catching up on, the missed Monday is due at once, at 09:00.
    MondayAndThursdayAtEight(job, 0, true);
    ExpectCases(job, {
                         {"MissedMondayCaughtUp", Mar(5, 9), Mar(1, 8), Mar(5, 9)},
                         {"BeforeMondaysTime", Mar(5, 7), Mar(1, 8), Mar(5, 8)},
                     });
    // Catching up is still on, but with no day selected there is no run to have missed.
    job.WeekDays = TWeekDays();
    EXPECT_EQ(NextAt(job, Mar(5, 9), 0), 0);
}

TEST_F(NextRun, WeeklyEveryOtherWeekKeepsToTheWeeksOfTheLastRun) {
    TScheduledJob& job = NewJob(frWeekly);
    MondayAndThursdayAtEight(job, 2, false);
    // Weeks count from the one the last run lies in. A run on Thursday the 8th belongs to the week
    // of the 5th, so the week of the 12th is skipped and the 19th is next. If that week passes
    // too, the 26th falls in a week between and the answer is 2 April.
    ExpectCases(job, {
                         // Later days of the last run's week still count.
                         {"LaterDayOfTheSameWeek", Mar(6, 9), Mar(5, 8), Mar(8, 8)},
                         {"SkipsAWeek", Mar(8, 9), Mar(8, 8), Mar(19, 8)},
                         // Never run: the next selected moment is the first run, whichever week.
                         {"NeverRunThisWeek", Mar(7, 9), 0, Mar(8, 8)},
                         {"NeverRunNextWeek", Mar(11, 9), 0, Mar(12, 8)},
                         {"NeverRunMondayMorning", Mar(12, 7), 0, Mar(12, 8)},
                         // The due week passed without a run: the weeks keep their rhythm.
                         {"DueWeekPassedMonday", Mar(26, 7), Mar(8, 8), EncodeDateTime(2007, 4, 2, 8, 0)},
                         {"DueWeekPassedThursday", Mar(19, 10), Mar(8, 8), Mar(22, 8)},
                     });
    job.RetrieveMissedRun = true;
    // Monday the 19th lies in a due week, so at 10:00 its missed 08:00 is made up at once instead
    // of waiting for Thursday the 22nd.
    ExpectCases(job, {{"MissedMondayCaughtUp", Mar(19, 10), Mar(8, 8), Mar(19, 10)}});

    job.RetrieveMissedRun = false;
    job.SetLastRun(0);
    // The first run, on 5 March, fixes the rhythm: both days run in the weeks of 5 March, 19 March
    // and 2 April, and neither in the weeks between.
    EXPECT_EQ(
        TicksEvery(job, Mar(5), EncodeDate(2007, 4, 8), 60000),
        (std::vector<std::string>{"05.03.2007 08:00:00", "08.03.2007 08:00:00", "19.03.2007 08:00:00",
                                  "22.03.2007 08:00:00", "02.04.2007 08:00:00", "05.04.2007 08:00:00"}));
}

TEST_F(NextRun, MonthlyRunsOnItsDayAndCatchesUp) {
    TScheduledJob& job = NewJob(frMonthly);
    MonthlyAtTen(job, 15, 1);
    // A month's day that has passed without a run is made up without RetrieveMissedRun being set
    // here: on the 20th a job that never ran is due at once. On the day itself, at 10:00:01, the
    // answer is now, where a weekly job would answer with its set time.
    ExpectCases(
        job, {
                 {"BeforeItsDay", Mar(10, 12), EncodeDateTime(2007, 2, 15, 10, 0), Mar(15, 10)},
                 {"DueOnItsDay", Mar(15, 10, 0, 1), EncodeDateTime(2007, 2, 15, 10, 0), Mar(15, 10, 0, 1)},
                 {"NextMonthAfterTheRun", Mar(15, 11), Mar(15, 10, 0, 1), EncodeDateTime(2007, 4, 15, 10, 0)},
                 {"NeverRunAfterItsDay", Mar(20), 0, Mar(20)},
                 {"NeverRunBeforeItsDay", Mar(10), 0, Mar(15, 10)},
             });
}

TEST_F(NextRun, MonthlyDayRules) {
    // Last runs below are written as days after 1 February: feb + 27 + 10 / 24.0 is the 28th at
    // 10:00, feb + 22 the 23rd, the month's last Friday. feb + 12, the 13th, just serves as a run
    // in the month before.
    const TDateTime feb = EncodeDate(2007, 2, 1);
    const struct : TNamedCase {
        // A day beyond the month's length falls on its last day, so 31 gives 30 April, and 0 is
        // the last day of any month. Negative values count the WeekDay: -1 is the first, -2 the
        // second, -4 the fourth and -5 the last. The Fridays of March 2007 are the 2nd, 9th, 16th,
        // 23rd and 30th, so -5 gives the 30th.
        int32_t Day;
        TWeekDay WeekDay;
        TDateTime Now, LastRun, Expected;
    } cases[] = {
        {"Day31InApril", 31, wdMonday, EncodeDate(2007, 4, 2), Mar(31, 10),
         EncodeDateTime(2007, 4, 30, 10, 0)},
        {"LastDay", 0, wdMonday, Mar(1), feb + 27 + 10 / 24.0, Mar(31, 10)},
        {"LastFriday", -5, wdFriday, Mar(1), feb + 22 + 10 / 24.0, Mar(30, 10)},
        {"SecondTuesday", -2, wdTuesday, Mar(1), feb + 12 + 10 / 24.0, Mar(13, 10)},
        {"FirstTuesday", -1, wdTuesday, Mar(1), feb + 12 + 10 / 24.0, Mar(6, 10)},
        {"FourthSaturday", -4, wdSaturday, Mar(1), feb + 12 + 10 / 24.0, Mar(24, 10)},
        {"FirstThursdayToday", -1, wdThursday, Mar(1), feb + 12 + 10 / 24.0, Mar(1, 10)},
        // Month ends and the leap day.
        {"Day31InLeapFebruary", 31, wdMonday, EncodeDate(2008, 2, 1), EncodeDateTime(2008, 1, 31, 10, 0),
         EncodeDateTime(2008, 2, 29, 10, 0)},
        {"Day30InFebruary", 30, wdMonday, feb, EncodeDateTime(2007, 1, 30, 10, 0),
         EncodeDateTime(2007, 2, 28, 10, 0)},
        {"Day29InLeapFebruary", 29, wdMonday, EncodeDate(2008, 2, 1), EncodeDateTime(2008, 1, 29, 10, 0),
         EncodeDateTime(2008, 2, 29, 10, 0)},
        {"LastDayOfLeapFebruary", 0, wdMonday, EncodeDate(2008, 2, 1), EncodeDateTime(2008, 1, 31, 10, 0),
         EncodeDateTime(2008, 2, 29, 10, 0)},
        {"LastFridayLeapDay", -5, wdFriday, EncodeDate(2008, 2, 1), EncodeDateTime(2008, 1, 25, 10, 0),
         EncodeDateTime(2008, 2, 29, 10, 0)},
        {"LastDayAcrossTheYear", 0, wdMonday, EncodeDateTime(2007, 12, 31, 11, 0),
         EncodeDateTime(2007, 12, 31, 10, 0), EncodeDateTime(2008, 1, 31, 10, 0)},
    };
    TScheduledJob& job = NewJob(frMonthly);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // One job serves all rows, so its whole schedule is set anew for each. Rows with Day 0 or
        // above name Monday without effect: the last day of March 2007 is a Saturday.
        MonthlyAtTen(job, c.Day, 1, c.WeekDay);
        EXPECT_EQ(Text(NextAt(job, c.Now, c.LastRun)), Text(c.Expected))
            << "Day " << c.Day << ", now " << Text(c.Now);
    }
}

TEST_F(NextRun, MonthlyEveryFewMonthsSkipsTheMonthsBetween) {
    TScheduledJob& job = NewJob(frMonthly);
    MonthlyAtTen(job, 15, 2);
    const auto apr = [](int day, int hour = 0) { return EncodeDateTime(2007, 4, day, hour, 0); };
    const auto may = [](int day, int hour = 0) { return EncodeDateTime(2007, 5, day, hour, 0); };
    // After the run in March the next month is May, and a day in April changes nothing. On 16 May
    // the 15th has passed, so the job is due at once. A run on 3 March does not use up March,
    // whose 15th still stands.
    ExpectCases(job, {
                         {"DayAfterTheRun", Mar(16), Mar(15, 10, 0, 1), may(15, 10)},
                         {"MonthBetween", apr(20), Mar(15, 10, 0, 1), may(15, 10)},
                         {"DueMonthPassed", may(16), Mar(15, 10, 0, 1), may(16)},
                         {"NeverRun", Mar(10), 0, Mar(15, 10)},
                         // A run by hand before this month's day leaves that day in place.
                         {"RunByHandBeforeTheDay", Mar(10), Mar(3, 9), Mar(15, 10)},
                     });

    job.Interval = 3;
    job.SetLastRun(0);
    // Ticks ten minutes apart from midnight land exactly on 10:00. The first run, in January, sets
    // the months: every third one from there.
    EXPECT_EQ(TicksEvery(job, EncodeDate(2007, 1, 1), EncodeDate(2007, 12, 31), 600000),
              (std::vector<std::string>{"15.01.2007 10:00:00", "15.04.2007 10:00:00", "15.07.2007 10:00:00",
                                        "15.10.2007 10:00:00"}));
}

TEST_F(NextRun, MonthlyNeverRunIsDueInTheCurrentMonthWhateverTheInterval) {
    TScheduledJob& job = NewJob(frMonthly);
    // A job that never ran has no month to count from. Were the interval added to a last run of 0,
    // 65535 months, more than 5461 years, would put the first run out of reach.
    for (uint16_t months : {1, 12, 1500, 65535}) {
        MonthlyAtTen(job, 15, months);
        ExpectCases(job, {{"BeforeItsDay", Mar(10), 0, Mar(15, 10)}, {"AfterItsDay", Mar(20), 0, Mar(20)}});
    }
}

TEST_F(NextRun, MonthlyIntervalZeroMeansEveryMonth) {
    TScheduledJob& job = NewJob(frMonthly);
    MonthlyAtTen(job, 15, 0);
    // 0 is taken as 1, so the month that has just run is not due again and April follows.
    ExpectCases(job, {{"NextMonth", Mar(15, 11), Mar(15, 10, 0, 1), EncodeDateTime(2007, 4, 15, 10, 0)}});
}

TEST_F(NextRun, StartUpJobsWaitAfterTheProgramStart) {
    const TDateTime saved = ProgramStartTime();
    // The start time is shared by the whole program, so the old value is put back at the end for
    // the tests that follow.
    SetProgramStartTime(Mar(5, 9, 58, 30));
    TScheduledJob& job = NewJob(frStartUp);
    job.StartupWaitMinutes = 5;
    EXPECT_EQ(Text(NextAt(job, Mar(5, 10), 0)), Text(Mar(5, 10, 3, 30)));
    // 09:58:30 plus 5 minutes is 10:03:30. The answer stays there a day later and with that run
    // recorded, as it rests on the program's start and not on the last run.
    EXPECT_EQ(Text(NextAt(job, Mar(6, 10), Mar(5, 10, 3, 30))), Text(Mar(5, 10, 3, 30)));
    SetProgramStartTime(saved);
}

// The tick reads the machine's local time; across the change to and from summer time the wall clock
// skips or repeats an hour.
class NextRunBerlin : public NextRun {
protected:
    void SetUp() override {
        // 2007-03-25 01:00 UTC is 03:00 summer time in Berlin.
        ASSERT_EQ(Text(LocalDateTimeFromUnix(1174784400)), Text(Mar(25, 3))) << "time zone data missing";
    }

    // Ticks once a second of real time from the local moment from.
    std::vector<std::string> RealSeconds(TScheduledJob& job, int year, int month, int day, int hour,
                                         int minute, int64_t seconds) {
        // The count goes on in UTC seconds, which neither skip nor repeat, and each is turned into
        // local time on its own. In March 01:59:59 is thus followed by 03:00:00. The moment first
        // + seconds itself is not ticked.
        const std::time_t first = vmc::test::LocalToUtc(year, month, day, hour, minute);
        return Ticks(job, seconds, [&](int64_t i) { return LocalDateTimeFromUnix(first + i); });
    }

    // Being a member, it is constructed before SetUp runs, so the check there already reads Berlin
    // time.
    vmc::test::TTimeZone FTimeZone{"Europe/Berlin"};
};

TEST_F(NextRunBerlin, DailyRunsAcrossTheChangeToSummerTime) {
    TScheduledJob& job = NewJob(frDaily);
    job.WeekDays = TWeekDays(127);
    job.EndTime = EncodeTime(23, 59, 0);
    job.Interval = 60;
    for (bool retrieve : {false, true}) {
        job.RetrieveMissedRun = retrieve;
        // Set for each pass, as the first leaves a last run at 04:00 on the 25th, later than the
        // ticks the second begins with.
        job.SetLastRun(Mar(24, 23));
        // After the run at 01:00 the next is due at 02:00, a time the clock does not show that
        // night. The first tick not before it is 03:00, and the hours go on from there.
        EXPECT_EQ(RealSeconds(job, 2007, 3, 24, 23, 30, 4 * 3600),
                  (std::vector<std::string>{"25.03.2007 00:00:00", "25.03.2007 01:00:00",
                                            "25.03.2007 03:00:00", "25.03.2007 04:00:00"}))
            << retrieve;
    }
}

TEST_F(NextRunBerlin, DailyRunsAcrossTheChangeToWinterTime) {
    TScheduledJob& job = NewJob(frDaily);
    job.WeekDays = TWeekDays(127);
    job.EndTime = EncodeTime(23, 59, 0);
    job.Interval = 60;
    for (bool retrieve : {false, true}) {
        job.RetrieveMissedRun = retrieve;
        job.SetLastRun(EncodeDateTime(2007, 10, 27, 23, 0));
        // The hour from 02:00 to 03:00 comes twice; the job does not run twice at the same wall-clock time.
        EXPECT_EQ(
            RealSeconds(job, 2007, 10, 27, 23, 30, 6 * 3600),
            (std::vector<std::string>{"28.10.2007 00:00:00", "28.10.2007 01:00:00", "28.10.2007 02:00:00",
                                      "28.10.2007 03:00:00", "28.10.2007 04:00:00"}))
            << retrieve;
    }
}

// The night summer time begins has no 02:00: the nightly job runs at 03:00 and the night after at 02:00
// again.
TEST_F(NextRunBerlin, DailyOncePerWindowIsBackAtItsStartAfterTheChange) {
    TScheduledJob& job = NewJob(frDaily);
    job.WeekDays = TWeekDays(127);
    job.StartTime = EncodeTime(2, 0, 0);
    job.EndTime = EncodeTime(4, 0, 0);
    job.Interval = 1440;
    job.SetLastRun(Mar(24, 2));
    // The start due at 02:00 on the 25th is met by the tick at 03:00, still inside the window that
    // closes at 04:00. A day added to that would give 03:00 again; the once-per-window rule brings
    // it back to 02:00.
    EXPECT_EQ(
        RealSeconds(job, 2007, 3, 24, 12, 0, 3 * 86400),
        (std::vector<std::string>{"25.03.2007 03:00:00", "26.03.2007 02:00:00", "27.03.2007 02:00:00"}));
}

TEST_F(NextRunBerlin, WeeklyAndMonthlyRunOnceOnTheDaysOfTheChange) {
    TScheduledJob& weekly = NewJob(frWeekly);
    weekly.WeekDays = {wdSunday};
    weekly.DateTime = EncodeTime(2, 30, 0);
    weekly.Interval = 1;
    // Needed for the March case: the first tick after the skipped 02:30 comes at 03:00, half an
    // hour late by the wall clock and beyond the minute a weekly job is otherwise allowed.
    weekly.RetrieveMissedRun = true;
    weekly.SetLastRun(Mar(18, 2, 30));
    EXPECT_EQ(RealSeconds(weekly, 2007, 3, 25, 1, 0, 3 * 3600),
              (std::vector<std::string>{"25.03.2007 03:00:00"}));
    weekly.SetLastRun(EncodeDateTime(2007, 10, 21, 2, 30));
    // 02:30 comes twice this night. The first one becomes the last run, so the second finds this
    // Sunday already done.
    EXPECT_EQ(RealSeconds(weekly, 2007, 10, 28, 1, 0, 4 * 3600),
              (std::vector<std::string>{"28.10.2007 02:30:00"}));

    TScheduledJob& monthly = NewJob(frMonthly);
    monthly.Day = 25;
    monthly.DateTime = EncodeTime(2, 30, 0);
    monthly.Interval = 1;
    monthly.SetLastRun(EncodeDateTime(2007, 2, 25, 2, 30));
    // The monthly job makes up the skipped 02:30 at 03:00 as well, here without RetrieveMissedRun
    // being set.
    EXPECT_EQ(RealSeconds(monthly, 2007, 3, 25, 1, 0, 3 * 3600),
              (std::vector<std::string>{"25.03.2007 03:00:00"}));
    // The clock goes back on 28 October, so the day moves to the 28th, and the last run to the
    // same day in September to make October the due month.
    monthly.Day = 28;
    monthly.SetLastRun(EncodeDateTime(2007, 9, 28, 2, 30));
    EXPECT_EQ(RealSeconds(monthly, 2007, 10, 28, 1, 0, 4 * 3600),
              (std::vector<std::string>{"28.10.2007 02:30:00"}));
}
