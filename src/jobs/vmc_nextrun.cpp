#include "vmc_nextrun.h"

#include "vmc_calendar.h"
#include "vmc_clock.h"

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

// The last moment that still counts inside the window. A reversed window gets no grace: it never runs.
int64_t LastMomentOf(const TWindow& w) {
    return w.End < w.Start ? w.End : w.End + LateTickGrace;
}

// A candidate outside its day's window moves to the start of the next window.
int64_t IntoWindow(int64_t d, const TWindow& w, TWeekDays days) {
    const int64_t day = DayOf(d);
    const int64_t time = d - StartOf(day);
    if (time > LastMomentOf(w) || !days.Contains(WeekDayOfDay(day)))
        return StartOf(AdvanceToSelected(day + 1, days)) + w.Start;
    return time < w.Start ? StartOf(day) + w.Start : d;
}

int64_t DailyNextRun(const TScheduledJob& job, const TNow& now) {
    const TWindow w{ToMSecs(job.StartTime), ToMSecs(job.EndTime), EffectiveInterval(job) * MSecsPerMinute};
    const int64_t lastRun = ToMSecs(job.LastRun());
    int64_t d = StartOf(AdvanceToSelected(now.T, job.WeekDays)) + w.Start;
    // Catching up, the candidate is the first slot of the window after the last run: a missed slot
    // comes due at once. The interval after the last run's start still holds for the runs after it.
    if (now.N > d)
        d = job.RetrieveMissedRun ? SlotAfter(d, lastRun, w.Interval) : now.N;
    if (now.N - w.Interval < lastRun && lastRun + w.Interval > d)
        d = lastRun + w.Interval;
    // A candidate in the past means a run now, so it is now that has to lie inside the window.
    return IntoWindow(std::max(d, now.N), w, job.WeekDays);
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

int64_t WeeklyNextRun(const TScheduledJob& job, const TNow& now) {
    const int64_t lastRun = ToMSecs(job.LastRun());
    const int64_t lastDay = DayOf(lastRun);
    // A job that has never run has no week to keep its distance from: its first run is its next
    // selected moment, whichever week that lies in, and the cadence counts from there.
    const TWeekCadence cadence{MondayOf(lastRun > 0 ? lastDay : now.T),
                               lastRun > 0 ? int64_t{EffectiveInterval(job)} : 1};
    const int64_t time = TimeOfDay(job.DateTime);
    const int64_t day = AdvanceToRunDay(lastDay == now.T ? now.T + 1 : now.T, cadence, job.WeekDays);
    const int64_t d = StartOf(day) + time;
    if (day != now.T || now.N <= d + LateTickGrace)
        return d;
    if (job.RetrieveMissedRun)
        return now.N;
    return StartOf(AdvanceToRunDay(now.T + 1, cadence, job.WeekDays)) + time;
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

int64_t MonthlyNextRun(const TScheduledJob& job, const TNow& now) {
    const int64_t thisMonth = MonthIndexOf(static_cast<TDateTime>(now.T));
    const int64_t runMonth = MonthIndexOf(job.LastRun());
    // The month the interval leads to from the last run: the job never runs in the months between.
    const int64_t dueMonth = runMonth + EffectiveInterval(job);
    const bool hasRun = job.LastRun() > 0;
    int64_t e = Occurrence(job, thisMonth);
    if (hasRun && (DayNumber(job.LastRun()) >= e || (runMonth < thisMonth && dueMonth > thisMonth)))
        e = Occurrence(job, dueMonth);
    const int64_t result = StartOf(e) + TimeOfDay(job.DateTime);
    return now.N > result ? now.N : result;
}

// ---- frStartUp ----

TDateTime StartUpNextRun(const TScheduledJob& job) {
    return FromMSecs(ToMSecs(ProgramStartTime()) + int64_t{job.StartupWaitMinutes} * MSecsPerMinute);
}

// Now and today come from one reading of the clock, so that they never straddle midnight.
TDateTime ScheduledNextRun(const TScheduledJob& job, TDateTime nowValue) {
    const int64_t n = ToMSecs(nowValue);
    const TNow now{n, DayOf(n)};
    switch (job.Frequency) {
    case frOnce:
        return job.LastRun() > 0 ? 0 : job.DateTime;
    case frDaily: // a window that ends before it starts never runs
        return job.WeekDays.Empty() || job.EndTime < job.StartTime ? 0 : FromMSecs(DailyNextRun(job, now));
    case frWeekly:
        return job.WeekDays.Empty() ? 0 : FromMSecs(WeeklyNextRun(job, now));
    case frMonthly:
        return FromMSecs(MonthlyNextRun(job, now));
    case frStartUp:
        return StartUpNextRun(job);
    }
    return 0;
}

} // namespace

uint16_t EffectiveInterval(const TScheduledJob& job) {
    return std::max<uint16_t>(job.Interval, 1);
}

TDateTime NextRunTime(const TScheduledJob& job) {
    return NextRunTime(job, Now());
}

TDateTime NextRunTime(const TScheduledJob& job, TDateTime now) {
    return job.Active ? ScheduledNextRun(job, now) : 0;
}

} // namespace vmc
