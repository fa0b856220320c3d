#include "vmc_cronplan.h"

#include "vmc_calendar.h"
#include "vmc_nextrun.h"

#include <cmath>
#include <vector>

namespace vmc {
namespace {

constexpr int MinutesInDay = 1440;

// The minutes of the day, counted from midnight, at which the line runs on a day it runs on.
std::vector<int> DayMinutes(const TCronFields& fields) {
    std::vector<int> minutes;
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m)
            if (fields.Hours[static_cast<size_t>(h)] && fields.Minutes[static_cast<size_t>(m)])
                minutes.push_back(h * 60 + m);
    return minutes;
}

TDateTime TimeOfMinute(int minute) {
    return EncodeTime(minute / 60, minute % 60, 0);
}

// Cron counts weekdays from Sunday, the job model from Monday.
TWeekDays JobWeekDays(const std::bitset<7>& cronDays) {
    TWeekDays days;
    for (int d = 0; d < 7; ++d)
        if (cronDays[static_cast<size_t>(d)])
            days.Include(static_cast<TWeekDay>((d + 6) % 7));
    return days;
}

bool AllDays(const TCronFields& fields) {
    return fields.Days.count() == 31;
}

// The shortest length a month of this number has in any year.
int ShortestLength(int month) {
    return month == 2 ? 28 : MonthLength(2001, month);
}

// Every day of the weekdays at one time: the weekly rule, every week.
TCronSchedule OncePerDay(const TCronFields& fields, int minute) {
    TCronSchedule s;
    s.Frequency = frWeekly;
    s.WeekDays = JobWeekDays(fields.WeekDays);
    s.DateTime = TimeOfMinute(minute);
    s.Interval = 1;
    return s;
}

// Several times a day: a window from the first to the last time, a run every interval minutes. The
// rule floats with the start of the last run, so the times must lie on one grid, the run an interval
// after the window's last must lie outside the one-minute grace after its end, and a grid carried over
// midnight must not reach into the next day's window past its start.
std::variant<TCronSchedule, std::string> Window(const TCronFields& fields, const std::vector<int>& minutes) {
    const int interval = minutes[1] - minutes[0];
    for (size_t i = 2; i < minutes.size(); ++i)
        if (minutes[i] - minutes[i - 1] != interval)
            return std::string("die Startzeiten des Tages liegen nicht in gleichen Abständen; velmorCron "
                               "startet in einem Zeitfenster alle n Minuten");
    const int first = minutes.front();
    const int last = minutes.back();
    if (last + interval < MinutesInDay && interval < 2)
        return std::string("jede Minute bis vor 23:59: velmorCron zählt einen Lauf bis eine Minute nach dem "
                           "Ende des Zeitfensters noch dazu");
    if (last + interval >= MinutesInDay && last + interval - MinutesInDay > first)
        return std::string("der Abstand der Läufe geht nicht in dem Tag auf; velmorCron liefe nach "
                           "Mitternacht im Abstand weiter statt zur ersten Zeit des Tages");
    TCronSchedule s;
    s.Frequency = frDaily;
    s.WeekDays = JobWeekDays(fields.WeekDays);
    s.StartTime = TimeOfMinute(first);
    s.EndTime = TimeOfMinute(last);
    s.Interval = static_cast<uint16_t>(interval);
    return s;
}

// One day of the month at one time, in every n-th month: the monthly rule, which takes the months from
// the last run.
std::variant<TCronSchedule, std::string> Monthly(const TCronFields& fields, const std::vector<int>& minutes) {
    if (fields.Days.count() != 1)
        return std::string("mehrere Tage des Monats; velmorCron plant einen Tag im Monat");
    if (fields.WeekDays.count() != 7)
        return std::string("Tag des Monats und Wochentag sind beide eingeschränkt");
    if (minutes.size() != 1)
        return std::string("mehrere Startzeiten an einem Tag des Monats; velmorCron plant eine Uhrzeit");
    int day = 1;
    while (!fields.Days[static_cast<size_t>(day)])
        ++day;
    std::vector<int> months;
    for (int m = 1; m <= 12; ++m)
        if (fields.Months[static_cast<size_t>(m)])
            months.push_back(m);
    const int interval = 12 / static_cast<int>(months.size());
    for (size_t i = 0; i < months.size(); ++i)
        if (12 % months.size() != 0 || months[i] != months.front() + static_cast<int>(i) * interval)
            return std::string("die Monate liegen nicht in gleichen Abständen über das Jahr");
    for (int m : months)
        if (day > ShortestLength(m))
            return "der " + std::to_string(day) +
                   ". fehlt in manchen Monaten: cron lässt sie aus, velmorCron nähme ihren letzten Tag";
    TCronSchedule s;
    s.Frequency = frMonthly;
    s.Day = day;
    s.DateTime = TimeOfMinute(minutes.front());
    s.Interval = static_cast<uint16_t>(interval);
    return s;
}

bool SameTime(TDateTime a, TDateTime b) {
    return ToMSecs(TimeOf(a)) == ToMSecs(TimeOf(b));
}

bool RunsOnDay(const TCronFields& fields, int64_t day) {
    const TDateParts date = DecodeDate(static_cast<TDateTime>(day));
    const int cronWeekDay = (WeekDayOfDay(day) + 1) % 7;
    return fields.Days[static_cast<size_t>(date.Day)] && fields.Months[static_cast<size_t>(date.Month)] &&
           fields.WeekDays[static_cast<size_t>(cronWeekDay)];
}

} // namespace

void TCronSchedule::StoreTo(TScheduledJob& job) const {
    job.Frequency = Frequency;
    job.WeekDays = WeekDays;
    job.StartTime = StartTime;
    job.EndTime = EndTime;
    job.DateTime = DateTime;
    job.Interval = Interval;
    job.Day = Day;
    job.StartupWaitMinutes = 0;
}

bool TCronSchedule::SameAs(const TScheduledJob& job) const {
    if (job.Frequency != Frequency)
        return false;
    switch (Frequency) {
    case frDaily:
        return job.WeekDays == WeekDays && SameTime(job.StartTime, StartTime) &&
               SameTime(job.EndTime, EndTime) && EffectiveInterval(job) == Interval;
    case frWeekly:
        return job.WeekDays == WeekDays && SameTime(job.DateTime, DateTime) && EffectiveInterval(job) == 1;
    case frMonthly:
        return job.Day == Day && SameTime(job.DateTime, DateTime) && EffectiveInterval(job) == Interval;
    case frStartUp:
        return job.StartupWaitMinutes == 0;
    case frOnce:
    case frEvent:
        break;
    }
    return false;
}

TCronSchedule StartUpSchedule() {
    return {};
}

std::variant<TCronSchedule, std::string> ScheduleOfCronFields(const TCronFields& fields) {
    if (!fields.DaysStar && !fields.WeekDaysStar)
        return std::string(
            "Tag des Monats und Wochentag sind beide eingeschränkt: cron startet dann an jedem "
            "Tag, der eines von beiden erfüllt");
    const std::vector<int> minutes = DayMinutes(fields);
    if (!AllDays(fields))
        return Monthly(fields, minutes);
    if (fields.Months.count() != 12)
        return std::string(
            "nur in einigen Monaten: velmorCron schränkt Monate nur mit einem Tag des Monats ein");
    if (minutes.size() == 1)
        return OncePerDay(fields, minutes.front());
    return Window(fields, minutes);
}

TDateTime PreviousCronRun(const TCronFields& fields, TDateTime now) {
    const int64_t nowMinute = ToMSecs(now) / 60000;
    const int64_t today = nowMinute / MinutesInDay;
    for (int64_t day = today; day >= today - 366; --day) {
        if (!RunsOnDay(fields, day))
            continue;
        const int from = day == today ? static_cast<int>(nowMinute - today * MinutesInDay) : MinutesInDay - 1;
        for (int minute = from; minute >= 0; --minute)
            if (fields.Hours[static_cast<size_t>(minute / 60)] &&
                fields.Minutes[static_cast<size_t>(minute % 60)])
                return FromMSecs((day * MinutesInDay + minute) * 60000);
    }
    return 0;
}

} // namespace vmc
