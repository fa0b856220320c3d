// Two weeks and more of one-second ticks on a clock the test moves, in Berlin's time zone across a change
// of summer time, for jobs of every kind: what a user expects of a scheduler over weeks. The real
// scheduler starts real programs; the expectations are worked out here from the calendar alone.
#include "case_name.h"
#include "test_timezone.h"
#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_nextrun.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace vmc;
using vmc::test::LocalToUtc;
using vmc::test::TCaseName;
using vmc::test::TNamedCase;

namespace {

// The most a start may lag behind its moment here: a tick is now and then up to three seconds late.
constexpr int64_t MaxLagSeconds = 5;
constexpr int64_t WindowEndGraceMSecs = 60000;

struct TPeriod : TNamedCase {
    int Year, Month, Day; // a Sunday, local midnight
    int Days;
};

struct TRun {
    std::time_t Utc;
    TDateTime Local;
};

int64_t DayOf(TDateTime local) {
    return static_cast<int64_t>(DateOf(local));
}
int64_t WallMSecs(TDateTime local) {
    return ToMSecs(TimeOf(local));
}
std::chrono::year_month_day CivilDay(int64_t day) {
    // Day 25569 is 1 January 1970.
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day - 25569}}};
}
TWeekDay WeekDayOf(int64_t day) {
    return static_cast<TWeekDay>(
        std::chrono::weekday{std::chrono::sys_days{std::chrono::days{day - 25569}}}.iso_encoding() - 1);
}
std::string Text(TDateTime local) {
    return FormatDateTime("ddd dd.mm.yyyy hh:nn:ss", local);
}
std::string Text(int64_t day) {
    return FormatDateTime("ddd dd.mm.yyyy", static_cast<TDateTime>(day));
}

class SchedulerSimulation : public ::testing::TestWithParam<TPeriod> {
protected:
    void SetUp() override {
        SetProgramFileForTests(FDir.filePath("velmorCron").toStdString());
        FStorage.SetFileName(JobFilePath());
        const TPeriod& p = GetParam();
        FBegin = LocalToUtc(p.Year, p.Month, p.Day);
        FEnd = LocalToUtc(p.Year, p.Month, p.Day + p.Days);
        FDownFrom = LocalToUtc(p.Year, p.Month, p.Day + 4, 8, 30);
        FDownUntil = LocalToUtc(p.Year, p.Month, p.Day + 4, 9, 59, 30);
        ASSERT_EQ(FEnd - FBegin, p.Days * 86400 + (p.Month < 6 ? -3600 : 3600)) << "time zone data missing";
    }
    void TearDown() override { SetProgramFileForTests(""); }

    TScheduledJob& NewJob(const std::string& title, TScheduleFrequency frequency) {
        TScheduledJob& job = *FStorage.JobList().Add();
        job.Active = true;
        job.Title = title;
        job.Command = "/bin/true";
        job.FireAndForget = true; // each run ends at once; its completion follows through the event loop
        job.Frequency = frequency;
        return job;
    }
    TScheduledJob& Daily(const std::string& title, TWeekDays days, TDateTime start, TDateTime end,
                         uint16_t interval, bool retrieve) {
        TScheduledJob& job = NewJob(title, frDaily);
        job.WeekDays = days;
        job.StartTime = start;
        job.EndTime = end;
        job.Interval = interval;
        job.RetrieveMissedRun = retrieve;
        return job;
    }
    TScheduledJob& Weekly(const std::string& title, TWeekDays days, TDateTime time, uint16_t weeks,
                          bool retrieve) {
        TScheduledJob& job = NewJob(title, frWeekly);
        job.WeekDays = days;
        job.DateTime = time;
        job.Interval = weeks;
        job.RetrieveMissedRun = retrieve;
        return job;
    }
    // Has run just before the period, after this month's day, so its next run is next month's.
    TScheduledJob& Monthly(const std::string& title, int32_t day, TWeekDay weekDay, TDateTime time) {
        TScheduledJob& job = NewJob(title, frMonthly);
        job.Day = day;
        job.WeekDay = weekDay;
        job.DateTime = time;
        job.Interval = 1;
        job.SetLastRun(LocalDateTimeFromUnix(FBegin - 1));
        return job;
    }

    bool Up(std::time_t t) const { return t < FDownFrom || t >= FDownUntil; }
    bool UpBetween(std::time_t from, std::time_t to) const { return to <= FDownFrom || from >= FDownUntil; }

    // The program's life over the period: one-second ticks, a few late, completions handled a tick or
    // two after the runs, and one stretch with the program ended, after which it starts again.
    void Simulate() {
        for (int i = 0; i < FStorage.JobList().Count(); ++i)
            if (FStorage.JobList().Items(i)->LastRun() > 0)
                FRanBeforePeriod.insert(FStorage.JobList().Items(i)->Id());
        SetProgramStartTime(LocalDateTimeFromUnix(FBegin));
        FStarts.push_back(FBegin);
        FScheduler.SetSchedulerActive(true);
        std::time_t completionsSince = 0; // the tick of the first run whose completion is not handled
        for (std::time_t t = FBegin; t < FEnd; ++t) {
            if (!Up(t))
                continue;
            if (t == FDownUntil)
                Restart(t);
            if (t % 1009 < 3)
                continue; // the tick comes late
            const TDateTime now = LocalDateTimeFromUnix(t);
            FClock.Set(now);
            CheckPromises(now);
            FScheduler.tiWatchdogTimer();
            if (RecordRuns(t) && completionsSince == 0)
                completionsSince = t;
            if (completionsSince != 0 && t - completionsSince >= 2) {
                QCoreApplication::processEvents();
                completionsSince = 0;
            }
        }
        QCoreApplication::processEvents();
    }

    // A new start of the program: its start time, start-up jobs waiting again, nothing promised.
    void Restart(std::time_t t) {
        SetProgramStartTime(LocalDateTimeFromUnix(t));
        FStarts.push_back(t);
        for (int i = 0; i < FStorage.JobList().Count(); ++i) {
            TScheduledJob& job = *FStorage.JobList().Items(i);
            if (job.Frequency == frStartUp)
                job.FSuspended = false;
        }
        FPromises.clear();
    }

    // The next run a job shows is the run it gets: a moment still ahead stays the same until it comes,
    // and once it has come the job is due.
    void CheckPromises(TDateTime now) {
        for (int i = 0; i < FStorage.JobList().Count(); ++i) {
            const TScheduledJob& job = *FStorage.JobList().Items(i);
            const TDateTime next = NextRunTime(job, now);
            const auto promise = FPromises.find(job.Id());
            if (promise != FPromises.end() && ToMSecs(promise->second) > ToMSecs(now) &&
                ToMSecs(next) != ToMSecs(promise->second))
                Fault(job, "showed " + Text(promise->second) + ", at " + Text(now) + " shows " + Text(next));
            else if (promise != FPromises.end() && ToMSecs(promise->second) <= ToMSecs(now) &&
                     (next <= 0 || ToMSecs(next) > ToMSecs(now)))
                Fault(job, "showed " + Text(promise->second) + ", not due at " + Text(now));
            if (next > 0 && ToMSecs(next) > ToMSecs(now))
                FPromises[job.Id()] = next;
            else
                FPromises.erase(job.Id());
        }
    }

    // A run sets the job's last run to now; in the hour that comes twice, now can equal an earlier run.
    bool RecordRuns(std::time_t t) {
        bool any = false;
        for (int i = 0; i < FStorage.JobList().Count(); ++i) {
            const TScheduledJob& job = *FStorage.JobList().Items(i);
            int64_t& last = FLastRuns[job.Id()];
            if (ToMSecs(job.LastRun()) != last) {
                last = ToMSecs(job.LastRun());
                if (last != ToMSecs(FClock.Now()))
                    continue; // set before the period
                FRuns[job.Id()].push_back({t, job.LastRun()});
                FPromises.erase(job.Id());
                any = true;
            }
        }
        return any;
    }

    void Fault(const TScheduledJob& job, const std::string& text) {
        if (FFaults.size() < 40)
            FFaults.push_back(job.Title + ": " + text);
    }

    // The first tick at or after a local moment on its day; on the day summer time begins a moment in the
    // skipped hour comes with the first tick after it.
    std::time_t FirstSecondAt(int64_t day, int64_t wallMSecs) const {
        const auto ymd = CivilDay(day);
        std::time_t t = LocalToUtc(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day())) - 7200;
        const TDateTime moment = FromMSecs(day * MSecsPerDay + wallMSecs);
        while (ToMSecs(LocalDateTimeFromUnix(t + 60)) < ToMSecs(moment))
            t += 60;
        while (ToMSecs(LocalDateTimeFromUnix(t)) < ToMSecs(moment))
            ++t;
        return t;
    }

    void ExpectRunAt(const TScheduledJob& job, const std::vector<TRun>& runs, std::time_t due,
                     int64_t lag = MaxLagSeconds) {
        const auto it = std::find_if(runs.begin(), runs.end(), [&](const TRun& r) { return r.Utc >= due; });
        if (it == runs.end() || it->Utc - due > lag)
            Fault(job, "no run at " + Text(LocalDateTimeFromUnix(due)));
    }

    // Runs made up start a spacing apart in list order: such a run may wait for those of the jobs before
    // it.
    int64_t CatchUpLag(const TScheduledJob& job) const {
        int64_t before = 0;
        for (int i = 0; i < job.Index(); ++i)
            before += FStorage.JobList().Items(i)->RetrieveMissedRun ? 1 : 0;
        return MaxLagSeconds + before * FStorage.CatchUpSpacing;
    }

    // Days of the period on which a local moment came while the program was up.
    std::vector<int64_t> DaysUp(int64_t wallMSecs) const {
        std::vector<int64_t> days;
        for (int64_t day = DayOf(LocalDateTimeFromUnix(FBegin)); day < DayOf(LocalDateTimeFromUnix(FEnd));
             ++day)
            if (Up(FirstSecondAt(day, wallMSecs)))
                days.push_back(day);
        return days;
    }

    // Runs keep the interval apart; inside each window the program was up for, the first run comes at
    // its start, each further one an interval after the one before, and the last leaves no room. A job
    // whose interval leaves room for one run per window begins each day's window at its start, however
    // late it ran the day before.
    void CheckDaily(const TScheduledJob& job, const std::vector<TRun>& runs) {
        const int64_t interval = int64_t{job.Interval} * 60;
        const int64_t start = WallMSecs(job.StartTime), end = WallMSecs(job.EndTime);
        const bool oncePerWindow = start + interval * 1000 >= end + WindowEndGraceMSecs && interval <= 86400;
        std::map<int64_t, std::vector<TRun>> byDay;
        for (size_t i = 0; i < runs.size(); ++i) {
            const TRun& run = runs[i];
            if (!job.WeekDays.Contains(WeekDayOf(DayOf(run.Local))) || WallMSecs(run.Local) < start ||
                WallMSecs(run.Local) > end + WindowEndGraceMSecs)
                Fault(job, "ran outside its window at " + Text(run.Local));
            const bool sameDay = i > 0 && DayOf(run.Local) == DayOf(runs[i - 1].Local);
            if (i > 0 && run.Utc - runs[i - 1].Utc < interval && (sameDay || !oncePerWindow))
                Fault(job, "ran at " + Text(runs[i - 1].Local) + " and again at " + Text(run.Local));
            byDay[DayOf(run.Local)].push_back(run);
        }
        for (int64_t day : DaysUp(start)) {
            if (!job.WeekDays.Contains(WeekDayOf(day)))
                continue;
            const std::time_t open = FirstSecondAt(day, start), close = FirstSecondAt(day, end);
            if (job.RetrieveMissedRun && open < FDownUntil && FDownUntil <= close)
                ExpectRunAt(job, runs, FDownUntil, CatchUpLag(job)); // what was missed comes at the new start
            if (!UpBetween(open, close + 60))
                continue;
            const std::vector<TRun>& today = byDay[day];
            // A window start in the hour that summer time skips is made up after it.
            const bool skipped = WallMSecs(LocalDateTimeFromUnix(open)) != start;
            ExpectRunAt(job, today, open, skipped && job.RetrieveMissedRun ? CatchUpLag(job) : MaxLagSeconds);
            for (size_t i = 1; i < today.size(); ++i) {
                const int64_t wallGap = (WallMSecs(today[i].Local) - WallMSecs(today[i - 1].Local)) / 1000;
                if (std::min<int64_t>(today[i].Utc - today[i - 1].Utc, wallGap) > interval + MaxLagSeconds)
                    Fault(job, "missed a slot after " + Text(today[i - 1].Local));
            }
            if (!today.empty() &&
                WallMSecs(today.back().Local) + interval * 1000 <= end + WindowEndGraceMSecs)
                Fault(job, "missed the slot after its last run of the day at " + Text(today.back().Local));
        }
    }

    // One run on each selected day of its weeks, at its time; with n weeks the runs lie n weeks apart.
    void CheckWeekly(const TScheduledJob& job, const std::vector<TRun>& runs) {
        const int64_t time = WallMSecs(job.DateTime);
        std::map<int64_t, int> perDay;
        for (const TRun& run : runs)
            if (++perDay[DayOf(run.Local)] > 1 || !job.WeekDays.Contains(WeekDayOf(DayOf(run.Local))))
                Fault(job, "ran at " + Text(run.Local));
        std::optional<int64_t> firstWeek;
        for (int64_t day : DaysUp(time)) {
            if (!job.WeekDays.Contains(WeekDayOf(day)))
                continue;
            const int64_t week = (day - 2) / 7; // weeks from Monday to Sunday
            if (!firstWeek)
                firstWeek = week;
            // A moment in the hour that summer time skips is made up after it.
            const std::time_t due = FirstSecondAt(day, time);
            const bool skipped = WallMSecs(LocalDateTimeFromUnix(due)) != time;
            if ((week - *firstWeek) % job.Interval == 0)
                ExpectRunAt(job, runs, due,
                            skipped && job.RetrieveMissedRun ? CatchUpLag(job) : MaxLagSeconds);
            else if (perDay.count(day))
                Fault(job, "ran in a week between, on " + Text(day));
        }
        // A job that never ran has missed nothing.
        const bool ranBefore =
            FRanBeforePeriod.count(job.Id()) || (!runs.empty() && runs.front().Utc < FDownFrom);
        const int64_t downDay = DayOf(LocalDateTimeFromUnix(FDownFrom));
        if (job.RetrieveMissedRun && ranBefore && job.WeekDays.Contains(WeekDayOf(downDay)) &&
            !Up(FirstSecondAt(downDay, time)))
            ExpectRunAt(job, runs, FDownUntil, CatchUpLag(job)); // what was missed comes at the new start
    }

    // One run on each day of the period that the rule names.
    void CheckMonthly(const TScheduledJob& job, const std::vector<TRun>& runs) {
        std::vector<int64_t> expected;
        for (int64_t day : DaysUp(WallMSecs(job.DateTime)))
            if (IsMonthlyDay(job, day))
                expected.push_back(day);
        std::vector<int64_t> actual;
        for (const TRun& run : runs)
            actual.push_back(DayOf(run.Local));
        if (actual != expected)
            Fault(job, "ran on " + std::to_string(actual.size()) + " days, not on the " +
                           std::to_string(expected.size()) + " of its rule");
        for (int64_t day : expected)
            ExpectRunAt(job, runs, FirstSecondAt(day, WallMSecs(job.DateTime)));
    }

    static bool IsMonthlyDay(const TScheduledJob& job, int64_t day) {
        using namespace std::chrono;
        const year_month_day ymd = CivilDay(day);
        const unsigned last = unsigned(year_month_day_last{ymd.year(), month_day_last{ymd.month()}}.day());
        const unsigned d = unsigned(ymd.day());
        if (job.Day > 0)
            return d == std::min<unsigned>(unsigned(job.Day), last);
        if (job.Day == 0)
            return d == last;
        if (WeekDayOf(day) != job.WeekDay)
            return false;
        if (job.Day == -5)
            return d + 7 > last;
        return (d - 1) / 7 == unsigned(-job.Day - 1);
    }

    void CheckOnce(const TScheduledJob& job, const std::vector<TRun>& runs) {
        if (runs.size() != 1)
            Fault(job, "ran " + std::to_string(runs.size()) + " times");
        ExpectRunAt(job, runs, FirstSecondAt(DayOf(job.DateTime), WallMSecs(job.DateTime)));
    }

    void CheckStartUp(const TScheduledJob& job, const std::vector<TRun>& runs) {
        if (runs.size() != FStarts.size())
            Fault(job, "ran " + std::to_string(runs.size()) + " times in " + std::to_string(FStarts.size()) +
                           " program starts");
        for (std::time_t start : FStarts)
            ExpectRunAt(job, runs, start + job.StartupWaitMinutes * 60);
    }

    void CheckAll() {
        for (int i = 0; i < FStorage.JobList().Count(); ++i) {
            const TScheduledJob& job = *FStorage.JobList().Items(i);
            const std::vector<TRun>& runs = FRuns[job.Id()];
            switch (job.Frequency) {
            case frDaily:
                CheckDaily(job, runs);
                break;
            case frWeekly:
                CheckWeekly(job, runs);
                break;
            case frMonthly:
                CheckMonthly(job, runs);
                break;
            case frOnce:
                CheckOnce(job, runs);
                break;
            case frStartUp:
                CheckStartUp(job, runs);
                break;
            case frEvent: // the simulation makes no jobs that follow others
                break;
            }
        }
    }

    QTemporaryDir FDir;
    vmc::test::TTimeZone FTimeZone{"Europe/Berlin"};
    TManualClock FClock;
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    TScheduler FScheduler{FStorage};
    std::time_t FBegin = 0, FEnd = 0, FDownFrom = 0, FDownUntil = 0;
    std::vector<std::time_t> FStarts;
    std::map<std::string, TDateTime> FPromises;
    std::map<std::string, std::vector<TRun>> FRuns;
    std::map<std::string, int64_t> FLastRuns;
    std::set<std::string> FRanBeforePeriod;
    std::vector<std::string> FFaults;
};

TEST_P(SchedulerSimulation, EverySlotRunsOnceAndNoJobRunsTwice) {
    const TWeekDays weekDays(31), everyDay(127);
    const TPeriod& p = GetParam();
    Daily("Bürozeit", weekDays, EncodeTime(8, 0, 0), EncodeTime(18, 0, 0), 60, false);
    Daily("Nachholen", everyDay, EncodeTime(8, 0, 0), EncodeTime(18, 0, 0), 60, true);
    Daily("Nachts", everyDay, EncodeTime(0, 30, 0), EncodeTime(4, 0, 0), 30, false);
    Daily("Nachts nachholen", everyDay, EncodeTime(0, 30, 0), EncodeTime(4, 0, 0), 30, true);
    Daily("Augenblick", everyDay, EncodeTime(7, 0, 0), EncodeTime(7, 0, 0), 60, false);
    Weekly("Montag und Donnerstag", {wdMonday, wdThursday}, EncodeTime(8, 0, 0), 1, false);
    Weekly("Alle zwei Wochen", {wdMonday}, EncodeTime(9, 0, 0), 2, false);
    Weekly("Sonntagnacht", {wdSunday}, EncodeTime(2, 30, 0), 1, true);
    // Ran on the Thursday before the period; misses the next one while the program is not running.
    Weekly("Donnerstags verpasst", {wdThursday}, EncodeTime(9, 0, 0), 1, true)
        .SetLastRun(LocalDateTimeFromUnix(LocalToUtc(p.Year, p.Month, p.Day - 3, 9)));
    Monthly("Monatsanfang", 1, wdMonday, EncodeTime(10, 0, 0));
    Monthly("Monatsende", 0, wdMonday, EncodeTime(23, 0, 0));
    Monthly("Letzter Freitag", -5, wdFriday, EncodeTime(12, 0, 0));
    NewJob("Einmal", frOnce).DateTime = EncodeDateTime(p.Year, p.Month, p.Day + 2, 14, 15);
    NewJob("Programmstart", frStartUp).StartupWaitMinutes = 5;
    // Once a night, across the night the clock skips 02:00; once a morning, started late after the
    // program was not running at 09:00.
    Daily("Einmal nachts", everyDay, EncodeTime(2, 0, 0), EncodeTime(4, 0, 0), 1440, false);
    Daily("Einmal nachts nachholen", everyDay, EncodeTime(2, 0, 0), EncodeTime(4, 0, 0), 1440, true);
    Daily("Einmal vormittags", everyDay, EncodeTime(9, 0, 0), EncodeTime(12, 0, 0), 1440, false);
    Daily("Einmal vormittags nachholen", everyDay, EncodeTime(9, 0, 0), EncodeTime(12, 0, 0), 1440, true);

    Simulate();
    CheckAll();

    std::string faults;
    for (const std::string& fault : FFaults)
        faults += fault + '\n';
    EXPECT_TRUE(FFaults.empty()) << faults;
}

INSTANTIATE_TEST_SUITE_P(Berlin, SchedulerSimulation,
                         ::testing::Values(TPeriod{"IntoSummerTime", 2026, 3, 22, 15},
                                           TPeriod{"IntoWinterTime", 2026, 10, 18, 15}),
                         TCaseName());

} // namespace
