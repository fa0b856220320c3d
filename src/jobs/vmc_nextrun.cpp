#include "vmc_nextrun.h"

#include "vmc_calendar.h"
#include "vmc_clock.h"
#include "vmc_wallclock.h"

#include <algorithm>

namespace vmc {
namespace {

// All arithmetic runs on whole milliseconds and whole day numbers, so that moments compare exactly.
constexpr int64_t MSecsPerMinute = 60000;

// A moment passed by less than this still counts as come rather than missed: the tick sees a moment
// only on its first pass after it. Without it a weekly job that does not catch up missed runs would be
// skipped on every tick that does not land on the very millisecond, and a daily window whose end is a
// slot (or whose start equals its end) would never run that slot.
constexpr int64_t LateTickGrace = LateTickGraceMSecs;

struct TNow {
    int64_t N; // now, milliseconds
    int64_t T; // today, day number
};

// When the job is due, and, when it is due now because it missed a moment, that moment.
struct TNext {
    int64_t At;
    int64_t Missed;
};

int64_t DayOf(int64_t msecs) {
    return msecs / MSecsPerDay;
}
int64_t TimeOfDay(TDateTime value) {
    return ToMSecs(TimeOf(value));
}
int64_t StartOf(int64_t day) {
    return day * MSecsPerDay;
}
int64_t FloorMod(int64_t a, int64_t b) {
    return ((a % b) + b) % b;
}
int64_t MondayOf(int64_t day) {
    return day - WeekDayOfDay(day);
}

// A moment that the job, which has run before, let pass by more than a late tick's grace: the program
// was not running then, the scheduler was off or the computer was off or asleep.
int64_t Missed(const TScheduledJob& job, int64_t moment, const TNow& now) {
    return job.LastRun() > 0 && moment + LateTickGrace < now.N ? moment : 0;
}

// At most seven steps; the caller has made sure that days is not empty.
int64_t AdvanceToSelected(int64_t day, TWeekDays days) {
    for (int step = 0; step < 7 && !days.Contains(WeekDayOfDay(day)); ++step)
        ++day;
    return day;
}

// ---- frDaily ----

struct TWindow {
    int64_t Start; // time of day, milliseconds
    int64_t End;
    int64_t Interval;
};

// The first slot Start + k * Interval of the window beginning at windowStart that lies after lastRun.
int64_t SlotAfter(int64_t windowStart, int64_t lastRun, int64_t interval) {
    if (lastRun < windowStart)
        return windowStart;
    return windowStart + ((lastRun - windowStart) / interval + 1) * interval;
}

// The last moment that still counts inside the window: its end passed by less than a late tick's grace.
// A reversed window gets no grace: it never runs.
int64_t LastMomentOf(const TWindow& w) {
    return w.End < w.Start ? w.End : w.End + LateTickGrace - 1;
}

// A job whose second slot already lies past its window runs once per window. With an interval of at most
// a day, each day's window begins at its start: a run of an earlier day, late or made up, does not carry
// its interval into the next day's window, or a nightly job would move for good after one late start.
bool RunsOncePerWindow(const TWindow& w) {
    return w.Start + w.Interval > LastMomentOf(w) && w.Interval <= MSecsPerDay;
}

// The earliest moment the interval after the last run allows; for a job that runs once per window, on a
// later day than the run that day's window start.
int64_t IntervalAfter(int64_t lastRun, const TWindow& w) {
    const int64_t next = lastRun + w.Interval;
    if (RunsOncePerWindow(w) && DayOf(next) > DayOf(lastRun))
        return StartOf(DayOf(next)) + w.Start;
    return next;
}

// A candidate outside its day's window moves to the start of the next window.
int64_t IntoWindow(int64_t d, const TWindow& w, TWeekDays days) {
    const int64_t day = DayOf(d);
    const int64_t time = d - StartOf(day);
    if (time > LastMomentOf(w) || !days.Contains(WeekDayOfDay(day)))
        return StartOf(AdvanceToSelected(day + 1, days)) + w.Start;
    return time < w.Start ? StartOf(day) + w.Start : d;
}

TWindow WindowOf(const TScheduledJob& job) {
    return {ToMSecs(job.StartTime), ToMSecs(job.EndTime), EffectiveInterval(job) * MSecsPerMinute};
}

// The day of the latest window that began at or before now: today's once it has begun, else the one of
// the nearest earlier selected day. The caller has made sure that days is not empty.
int64_t LatestWindowDay(const TWindow& w, TWeekDays days, const TNow& now) {
    int64_t day = now.N < StartOf(now.T) + w.Start ? now.T - 1 : now.T;
    for (int step = 0; step < 7 && !days.Contains(WeekDayOfDay(day)); ++step)
        --day;
    return day;
}

// Once now lies past the latest window that began, the run that window still owed since the last run:
// its start, or an interval after a run inside it, as the rule of the day would have started it had the
// program been running. A job that never ran has missed nothing.
int64_t DailyMissedAfterWindow(const TScheduledJob& job, const TWindow& w, const TNow& now) {
    const int64_t lastRun = ToMSecs(job.LastRun());
    if (!job.RetrieveMissedRun || lastRun <= 0)
        return 0;
    const int64_t day = LatestWindowDay(w, job.WeekDays, now);
    const int64_t start = StartOf(day) + w.Start;
    const int64_t last = StartOf(day) + LastMomentOf(w);
    if (now.N <= last)
        return 0; // inside the window the rule of the day holds
    const int64_t owed = lastRun < start ? start : lastRun + w.Interval;
    return owed <= last ? owed : 0;
}

TNext DailyNextRun(const TScheduledJob& job, const TNow& now) {
    const TWindow w = WindowOf(job);
    if (const int64_t missed = DailyMissedAfterWindow(job, w, now))
        return {now.N, missed};
    const int64_t lastRun = ToMSecs(job.LastRun());
    int64_t d = StartOf(AdvanceToSelected(now.T, job.WeekDays)) + w.Start;
    // Catching up, the candidate is the first slot of the window after the last run: a missed slot
    // comes due at once. The interval after the last run's start still holds for the runs after it.
    if (now.N > d)
        d = job.RetrieveMissedRun ? SlotAfter(d, lastRun, w.Interval) : now.N;
    if (now.N - w.Interval < lastRun && IntervalAfter(lastRun, w) > d)
        d = IntervalAfter(lastRun, w);
    // A candidate in the past means a run now, so it is now that has to lie inside the window.
    const int64_t next = IntoWindow(std::max(d, now.N), w, job.WeekDays);
    return {next, job.RetrieveMissedRun && next == now.N ? Missed(job, d, now) : 0};
}

// ---- frWeekly ----

// With an interval of n weeks the job runs in the week of its last run and in every n-th week after
// it; weeks run Monday to Sunday.
struct TWeekCadence {
    int64_t FirstMonday;
    int64_t Weeks;

    // The first day on or after day that lies in a week the job runs in.
    int64_t FirstDayFrom(int64_t day) const {
        const int64_t offset = FloorMod((MondayOf(day) - FirstMonday) / 7, Weeks);
        return offset == 0 ? day : MondayOf(day) + 7 * (Weeks - offset);
    }
};

int64_t AdvanceToRunDay(int64_t day, const TWeekCadence& cadence, TWeekDays days) {
    day = cadence.FirstDayFrom(day);
    const int64_t sunday = MondayOf(day) + 6;
    for (; day <= sunday; ++day)
        if (days.Contains(WeekDayOfDay(day)))
            return day;
    return AdvanceToSelected(MondayOf(sunday) + 7 * cadence.Weeks, days);
}

// The latest selected moment at or before now in a week the job runs in: in the latest such week that
// began, or, before its first selected moment, in the one before it.
int64_t LatestMoment(const TWeekCadence& cadence, TWeekDays days, int64_t time, const TNow& now) {
    int64_t monday = MondayOf(now.T);
    monday -= 7 * FloorMod((monday - cadence.FirstMonday) / 7, cadence.Weeks);
    for (int week = 0; week < 2; ++week, monday -= 7 * cadence.Weeks)
        for (int64_t day = std::min(monday + 6, now.T); day >= monday; --day)
            if (days.Contains(WeekDayOfDay(day)) && StartOf(day) + time <= now.N)
                return StartOf(day) + time;
    return 0;
}

TNext WeeklyNextRun(const TScheduledJob& job, const TNow& now) {
    const int64_t lastRun = ToMSecs(job.LastRun());
    const int64_t lastDay = DayOf(lastRun);
    // A job that has never run has no week to keep its distance from: its first run is its next
    // selected moment, whichever week that lies in, and the cadence counts from there.
    const TWeekCadence cadence{MondayOf(lastRun > 0 ? lastDay : now.T),
                               lastRun > 0 ? int64_t{EffectiveInterval(job)} : 1};
    const int64_t time = TimeOfDay(job.DateTime);
    // The latest moment after the last run is still due within a late tick's grace, also when it lies
    // yesterday, just before midnight. Catching up, it comes due at once later on. A run on that moment's
    // day, even one by hand before it, was that day's run.
    const int64_t latest = LatestMoment(cadence, job.WeekDays, time, now);
    if (latest > 0 && latest > lastRun && DayOf(latest) != lastDay) {
        if (now.N <= latest + LateTickGrace)
            return {latest, 0};
        if (job.RetrieveMissedRun && Missed(job, latest, now))
            return {now.N, latest};
    }
    const int64_t day = AdvanceToRunDay(lastDay == now.T ? now.T + 1 : now.T, cadence, job.WeekDays);
    const int64_t d = StartOf(day) + time;
    if (day != now.T || now.N <= d + LateTickGrace)
        return {d, 0};
    return {StartOf(AdvanceToRunDay(now.T + 1, cadence, job.WeekDays)) + time, 0};
}

// ---- frMonthly ----

int64_t DayNumber(TDateTime date) {
    return static_cast<int64_t>(DateOf(date));
}

// The job's day in the month with this index.
int64_t Occurrence(const TScheduledJob& job, int64_t month) {
    const int64_t first = DayNumber(FirstOfMonthIndex(month));
    const int64_t last = DayNumber(LastOfMonthIndex(month));
    const int weekDay = job.WeekDay;
    if (job.Day == -5)
        return last - FloorMod(WeekDayOfDay(last) - weekDay, 7);
    if (job.Day < 0)
        return first + FloorMod(weekDay - WeekDayOfDay(first), 7) + (-int64_t{job.Day} - 1) * 7;
    if (job.Day == 0)
        return last;
    return std::min(first + job.Day - 1, last);
}

TNext MonthlyNextRun(const TScheduledJob& job, const TNow& now) {
    const int64_t thisMonth = MonthIndexOf(static_cast<TDateTime>(now.T));
    const int64_t runMonth = MonthIndexOf(job.LastRun());
    // The month the interval leads to from the last run: the job never runs in the months between.
    const int64_t dueMonth = runMonth + EffectiveInterval(job);
    const bool hasRun = job.LastRun() > 0;
    int64_t e = Occurrence(job, thisMonth);
    if (hasRun && (DayNumber(job.LastRun()) >= e || (runMonth < thisMonth && dueMonth > thisMonth)))
        e = Occurrence(job, dueMonth);
    const int64_t result = StartOf(e) + TimeOfDay(job.DateTime);
    return now.N > result ? TNext{now.N, Missed(job, result, now)} : TNext{result, 0};
}

// ---- frStartUp ----

TNext StartUpNextRun(const TScheduledJob& job) {
    return {ToMSecs(ProgramStartTime()) + int64_t{job.StartupWaitMinutes} * MSecsPerMinute, 0};
}

// Now and today come from one reading of the clock, so that they never straddle midnight. A result of
// 0 means no next run.
TNext ScheduledNextRun(const TScheduledJob& job, TDateTime nowValue) {
    const int64_t n = ToMSecs(nowValue);
    const TNow now{n, DayOf(n)};
    switch (job.Frequency) {
    case frOnce:
        return {job.LastRun() > 0 ? 0 : ToMSecs(job.DateTime), 0};
    case frDaily: // a window that ends before it starts never runs
        return job.WeekDays.Empty() || job.EndTime < job.StartTime ? TNext{0, 0} : DailyNextRun(job, now);
    case frWeekly:
        return job.WeekDays.Empty() ? TNext{0, 0} : WeeklyNextRun(job, now);
    case frMonthly:
        return MonthlyNextRun(job, now);
    case frStartUp:
        return StartUpNextRun(job);
    case frEvent: // no moment: its events start it (NextRun)
        break;
    }
    return {0, 0};
}

} // namespace

uint16_t EffectiveInterval(const TScheduledJob& job) {
    return std::max<uint16_t>(job.Interval, 1);
}

TDateTime NextRunTime(const TScheduledJob& job) {
    return NextRunTime(job, Now());
}

TDateTime NextRunTime(const TScheduledJob& job, TDateTime now) {
    return job.Active ? FromMSecs(ScheduledNextRun(job, now).At) : 0;
}

bool RunsOncePerWindow(const TScheduledJob& job) {
    return job.Frequency == frDaily && RunsOncePerWindow(WindowOf(job));
}

TDateTime MissedRunTime(const TScheduledJob& job, TDateTime now) {
    return job.Active ? FromMSecs(ScheduledNextRun(job, now).Missed) : 0;
}

} // namespace vmc
