#include "vmc_systemdunits.h"

#include "vmc_calendar.h"
#include "vmc_nextrun.h"
#include "vmc_programpath.h"
#include "vmc_schedtext.h"
#include "vmc_shellwords.h"
#include "vmc_systemdretry.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace vmc {
namespace {

const char* const NoRun = "die Aufgabe hat keinen Lauf";

// The one set of days every expression starts with; systemd takes "Mon,Thu".
std::string DaysPart(TWeekDays days) {
    static constexpr const char* Names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::string text;
    for (int d = wdMonday; d <= wdSunday; ++d)
        if (days.Contains(static_cast<TWeekDay>(d)))
            text += (text.empty() ? "" : ",") + std::string(Names[d]);
    return text;
}

std::string Two(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Seconds of the time of day, rounded to the millisecond first as the schedule texts do.
int SecondOfDay(TDateTime t) {
    const double fraction = t - std::floor(t);
    return static_cast<int>(std::llround(fraction * 86400000.0) / 1000) % 86400;
}

std::string TimePart(int secondOfDay) {
    return Two(secondOfDay / 3600) + ":" + Two(secondOfDay / 60 % 60) + ":" + Two(secondOfDay % 60);
}

// "a/s" when the minutes are every s-th from a to the end of the hour, else the list.
std::string MinutesPart(const std::vector<int>& minutes) {
    if (minutes.size() > 1) {
        const int step = minutes[1] - minutes[0];
        bool progression = minutes.back() + step > 59;
        for (size_t i = 1; progression && i < minutes.size(); ++i)
            progression = minutes[i] - minutes[i - 1] == step;
        if (progression)
            return Two(minutes[0]) + "/" + std::to_string(step);
    }
    std::string text;
    for (int m : minutes)
        text += (text.empty() ? "" : ",") + Two(m);
    return text;
}

// The slots of the window from its start every interval minutes up to its end, grouped into hours with
// the same minutes, so that "08:00-18:00 every 15" needs two expressions, not forty-one.
std::vector<std::string> DailyExpressions(const TScheduledJob& job) {
    const int start = SecondOfDay(job.StartTime);
    const int end = SecondOfDay(job.EndTime);
    std::map<int, std::vector<int>> minutesOfHour;
    for (int s = start; s <= end; s += EffectiveInterval(job) * 60)
        minutesOfHour[s / 3600].push_back(s / 60 % 60);
    std::vector<std::string> expressions;
    const std::string days = DaysPart(job.WeekDays);
    const std::string second = Two(start % 60);
    for (auto it = minutesOfHour.begin(); it != minutesOfHour.end();) {
        auto last = it;
        while (std::next(last) != minutesOfHour.end() && std::next(last)->first == last->first + 1 &&
               std::next(last)->second == it->second)
            ++last;
        const std::string hours = last == it ? Two(it->first) : Two(it->first) + ".." + Two(last->first);
        expressions.push_back(days + " *-*-* " + hours + ":" + MinutesPart(it->second) + ":" + second);
        it = std::next(last);
    }
    return expressions;
}

// The day of the month as velmorCron counts it: a day beyond the month's end means its last day.
std::vector<std::string> MonthDayParts(const TScheduledJob& job, std::string& problem) {
    static constexpr const char* NthWeek[] = {"01..07", "08..14", "15..21", "22..28"};
    const std::string weekDay = DaysPart(TWeekDays{job.WeekDay});
    if (job.Day == -5)
        return {weekDay + " *-*~07/1"};
    if (job.Day >= -4 && job.Day <= -1)
        return {weekDay + " *-*-" + NthWeek[-job.Day - 1]};
    if (job.Day < -5) {
        problem = "der " + std::to_string(-job.Day) + ". Wochentag eines Monats fällt in den nächsten Monat";
        return {};
    }
    if (job.Day == 0 || job.Day >= 31)
        return {"*-*~01"};
    if (job.Day >= 29) // February is shorter: its last day stands in
        return {"*-*-" + Two(job.Day), "*-02~01"};
    return {"*-*-" + Two(job.Day)};
}

std::string OnceExpression(const TScheduledJob& job) {
    const TDateTimeParts p = DecodeDateTime(job.DateTime);
    return std::to_string(p.Date.Year) + "-" + Two(p.Date.Month) + "-" + Two(p.Date.Day) + " " +
           TimePart(SecondOfDay(job.DateTime));
}

bool RepeatsEvery(const TScheduledJob& job) {
    return EffectiveInterval(job) < 2;
}

// The expressions of a weekly or monthly job as if it repeated every week or month. A schedule that
// systemd cannot hold keeps them commented out, as the closest one, for whoever edits the timer by hand.
std::vector<std::string> EveryIntervalExpressions(const TScheduledJob& job, std::string& problem) {
    std::vector<std::string> expressions;
    if (job.Frequency == frWeekly && !job.WeekDays.Empty())
        expressions = {DaysPart(job.WeekDays) + " *-*-*"};
    else if (job.Frequency == frMonthly)
        expressions = MonthDayParts(job, problem);
    for (std::string& e : expressions)
        e += " " + TimePart(SecondOfDay(job.DateTime));
    return expressions;
}

std::vector<std::string> ClosestExpressions(const TScheduledJob& job) {
    std::string ignored;
    return EveryIntervalExpressions(job, ignored);
}

bool CatchesUp(const TScheduledJob& job) {
    return job.Frequency == frOnce || job.Frequency == frMonthly || job.RetrieveMissedRun;
}

std::string Slug(const std::string& title) {
    std::string slug;
    for (size_t i = 0; i < title.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        std::string piece;
        if (std::isalnum(c) && c < 0x80)
            piece = static_cast<char>(std::tolower(c));
        else if (c == 0xC3 && i + 1 < title.size()) { // the German letters outside ASCII
            static const std::map<unsigned char, std::string> Letters = {
                {0xA4, "ae"}, {0xB6, "oe"}, {0xBC, "ue"}, {0x84, "ae"},
                {0x96, "oe"}, {0x9C, "ue"}, {0x9F, "ss"}};
            const auto it = Letters.find(static_cast<unsigned char>(title[i + 1]));
            if (it != Letters.end()) {
                piece = it->second;
                ++i;
            }
        }
        if (piece.empty()) {
            if (!slug.empty() && slug.back() != '-')
                slug += '-';
        } else
            slug += piece;
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

// Unit files read "%" as a specifier everywhere, and a line break would end the setting.
std::string Specifiers(const std::string& text) {
    std::string escaped;
    for (char c : text)
        escaped += c == '%' ? std::string("%%")
                            : std::string(1, std::iscntrl(static_cast<unsigned char>(c)) ? ' ' : c);
    return escaped;
}

// The program as a run finds it, so that the unit starts the same file wherever systemd's own search
// would look.
std::string ExecStartLine(const TScheduledJob& job, std::string& problem) {
    std::string line = SystemdQuoted(ResolveProgram(job.Command, job.Directory));
    const auto words = SplitShellWords(job.Parameters);
    if (!words) {
        problem = "die Parameter haben ein offenes Anführungszeichen";
        return line;
    }
    for (const std::string& word : *words)
        line += " " + SystemdQuoted(word);
    return line;
}

std::string ServiceText(const TScheduledJob& job, std::string& problem) {
    std::string text = "# velmorCron: Aufgabe \"" + Specifiers(job.Title) +
                       "\"\n[Unit]\nDescription=" + Specifiers("velmorCron: " + job.Title) +
                       "\n\n[Service]\nType=simple\n";
    if (!job.Directory.empty())
        text += "WorkingDirectory=" + Specifiers(job.Directory) + "\n";
    text += "ExecStart=" + ExecStartLine(job, problem) + "\n";
    if (job.MaxTimeOut > 0) {
        // systemd ends a unit that overruns; velmorCron does so only with "Prozess beenden".
        if (job.KillProcess)
            text += "RuntimeMaxSec=" + std::to_string(job.MaxTimeOut) + "min\n";
        else
            text += "# max. Laufzeit " + std::to_string(job.MaxTimeOut) +
                    " Minuten ohne Beenden des Prozesses: systemd kennt das nicht\n";
    }
    return text + FailureHandlingText(job);
}

std::string TimerText(const TScheduledJob& job, const std::vector<std::string>& expressions,
                      const std::string& problem) {
    std::string text = "# velmorCron: " + ScheduleDescription(job) + "\n";
    if (!problem.empty())
        text += "# Nicht übertragbar: " + problem + "; dieser Timer startet nichts.\n";
    text += "[Unit]\nDescription=" + Specifiers("Zeitplan von velmorCron: " + job.Title) + "\n\n[Timer]\n";
    for (const std::string& e : expressions.empty() ? ClosestExpressions(job) : expressions)
        text += (problem.empty() ? "" : "# ") + std::string("OnCalendar=") + e + "\n";
    // The scheduler looks every second; systemd would otherwise gather runs within a minute.
    text += "AccuracySec=1s\n";
    if (CatchesUp(job))
        text += "Persistent=true\n";
    return text + "\n[Install]\nWantedBy=timers.target\n";
}

} // namespace

std::vector<std::string> CalendarExpressions(const TScheduledJob& job, std::string& problem) {
    problem.clear();
    switch (job.Frequency) {
    case frOnce:
        if (job.DateTime > 0 && job.LastRun() <= 0)
            return {OnceExpression(job)};
        problem = "die einmalige Aufgabe hat keinen weiteren Lauf";
        return {};
    case frDaily:
        if (job.WeekDays.Empty() || SecondOfDay(job.EndTime) < SecondOfDay(job.StartTime)) {
            problem = NoRun;
            return {};
        }
        return DailyExpressions(job);
    case frWeekly:
    case frMonthly:
        if (job.Frequency == frWeekly && job.WeekDays.Empty()) {
            problem = NoRun;
            return {};
        }
        if (!RepeatsEvery(job)) {
            const uint16_t interval = EffectiveInterval(job);
            problem = "systemd kennt keine Wiederholung " +
                      (job.Frequency == frWeekly ? WeeksText(interval) : MonthsText(interval));
            return {};
        }
        return EveryIntervalExpressions(job, problem);
    case frStartUp:
        problem = "ein Lauf beim Programmstart hat in systemd keinen Kalenderzeitpunkt";
        return {};
    }
    return {};
}

TSystemdUnits SystemdUnits(const TScheduledJob& job, int position) {
    TSystemdUnits units;
    const std::string slug = Slug(job.Title);
    units.Name = "velmorcron-" + std::to_string(position) + (slug.empty() ? "" : "-" + slug);
    const std::vector<std::string> expressions = CalendarExpressions(job, units.Problem);
    std::string commandProblem;
    units.Service = ServiceText(job, commandProblem);
    if (units.Problem.empty())
        units.Problem = commandProblem;
    units.Timer = TimerText(job, expressions, units.Problem);
    return units;
}

std::string SystemdQuoted(const std::string& word) {
    std::string quoted = "\"";
    for (char c : word) {
        switch (c) {
        case '"':
        case '\\':
            quoted += '\\';
            quoted += c;
            break;
        case '%':
            quoted += "%%";
            break;
        case '$':
            quoted += "$$";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace vmc
