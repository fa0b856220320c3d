#include "vmc_schedtext.h"

#include "vmc_clock.h"
#include "vmc_jobevents.h"
#include "vmc_nextrun.h"

namespace vmc {
namespace {

// Day carries three codings: -5 is the last WeekDay of the month, -1 to -4 the first to fourth
// one, and 0 the month's last day. Other values are printed as a day number, so -2 gives "am 2. "
// plus the weekday, but 2 gives "am 2. Tag".
std::string MonthlyDayPart(const TScheduledJob& job) {
    const std::string weekDay(WeekDayName(job.WeekDay));
    if (job.Day == -5)
        return "am letzten " + weekDay + " jeden Monats";
    if (job.Day >= -4 && job.Day <= -1)
        return "am " + std::to_string(-job.Day) + ". " + weekDay + " jeden Monats";
    if (job.Day == 0)
        return "am letzten Tag jeden Monats";
    return "am " + std::to_string(job.Day) + ". Tag jeden Monats";
}

std::string DailyText(const TScheduledJob& job) {
    return WeekDaysText(job.WeekDays) + " in der Zeit von " + HourMinuteText(job.StartTime) + " bis " +
           HourMinuteText(job.EndTime) + " alle " + std::to_string(EffectiveInterval(job)) + " Minuten";
}

std::string WeeklyText(const TScheduledJob& job) {
    return WeekDaysText(job.WeekDays) + " um " + HourMinuteText(job.DateTime) + " Uhr " +
           WeeksText(EffectiveInterval(job));
}

std::string MonthlyText(const TScheduledJob& job) {
    return MonthlyDayPart(job) + " um " + HourMinuteText(job.DateTime) + " " +
           MonthsText(EffectiveInterval(job));
}

std::string StartUpText(const TScheduledJob& job) {
    return "beim Programmstart mit " + std::to_string(job.StartupWaitMinutes) + " Minuten Verzögerung";
}

} // namespace

std::string ScheduleDescription(const TScheduledJob& job) {
    switch (job.Frequency) {
    case frOnce:
        return "einmalig";
    case frDaily:
        return DailyText(job);
    case frWeekly:
        return WeeklyText(job);
    case frMonthly:
        return MonthlyText(job);
    case frStartUp:
        return StartUpText(job);
    case frEvent:
        return EventText(job);
    }
    return {};
}

std::string RelativeTimeText(TDateTime x) {
    if (x <= 0)
        return {};
    // Whole dates are subtracted, so 23:59 yesterday counts as -1 even a minute after midnight.
    const auto days = static_cast<int64_t>(DateOf(x)) - static_cast<int64_t>(Today());
    if (days == 0)
        return FormatDateTime("hh:nn", x);
    if (days == -1)
        return FormatDateTime("\"gestern \"hh:nn", x);
    if (days == 1)
        return FormatDateTime("\"morgen \"hh:nn", x);
    // The weekday name alone is unambiguous up to six days ahead; on the seventh it would equal
    // today's, so the date is added from there on.
    if (days >= 2 && days <= 6)
        return FormatDateTime("dddd hh:nn", x);
    return FormatDateTime("ddd., dd.mm. hh:nn", x);
}

std::string WeekDaysText(TWeekDays days) {
    // Bit 0 is Monday: 127 is all seven days, 31 is Monday to Friday (1+2+4+8+16), and 96 is
    // Saturday and Sunday (32+64).
    switch (days.Bits()) {
    case 127:
        return "täglich";
    case 31:
        return "werktäglich";
    case 96:
        return "an Wochenenden";
    }
    std::string list;
    for (int day = wdMonday; day <= wdSunday; ++day) {
        if (!days.Contains(static_cast<TWeekDay>(day)))
            continue;
        list += list.empty() ? "" : ", ";
        list += WeekDayShortName(static_cast<TWeekDay>(day));
        list += '.';
    }
    // Without a chosen day the text ends after "jeden", so the descriptions built on it keep single blanks.
    return list.empty() ? "täglich jeden" : "täglich jeden " + list;
}

std::string WeeksText(uint16_t count) {
    return count < 2 ? "jede Woche" : "alle " + std::to_string(count) + " Wochen";
}

std::string MonthsText(uint16_t count) {
    return count < 2 ? "jeden Monat" : "alle " + std::to_string(count) + " Monate";
}

std::string HourMinuteText(TDateTime t) {
    return FormatDateTime("hh:nn", t);
}

} // namespace vmc
