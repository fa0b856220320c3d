#include "vmc_systemdunits.h"

#include "vmc_calendar.h"
#include "vmc_daywindow.h"
#include "vmc_nextrun.h"
#include "vmc_programpath.h"
#include "vmc_schedtext.h"
#include "vmc_shellwords.h"
#include "vmc_systemdretry.h"
#include "vmc_unitnames.h"
#include "vmc_wallclock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

namespace vmc {
namespace {

const char* const NoRun = "die Aufgabe hat keinen Lauf";

// systemd allows 255 characters for a unit's file name; a shorter name stays readable in systemctl.
constexpr size_t MaxUnitNameLength = 100;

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
    const TWindowSlots slots = WindowSlots(job);
    const std::map<int, std::vector<int>>& minutesOfHour = slots.MinutesOfHour;
    std::vector<std::string> expressions;
    const std::string days = DaysPart(job.WeekDays);
    const std::string second = Two(slots.Second);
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

// A time the clock skips when summer time begins has no elapse in systemd; the job runs when the clock
// has jumped past it.
std::string OnceExpression(const TScheduledJob& job) {
    const TDateTime moment = FirstShownAtOrAfter(job.DateTime);
    const TDateTimeParts p = DecodeDateTime(moment);
    return std::to_string(p.Date.Year) + "-" + Two(p.Date.Month) + "-" + Two(p.Date.Day) + " " +
           TimePart(SecondOfDay(moment));
}

bool RepeatsEvery(const TScheduledJob& job) {
    return EffectiveInterval(job) < 2;
}

// The expressions of a weekly or monthly job as if it repeated every week or month. A schedule that
// systemd cannot hold names them in its service as the closest one, for whoever writes a timer by hand.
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

// A control character in C's escape form, which systemd reads back inside a quoted word.
std::string ControlEscaped(char c) {
    if (!std::iscntrl(static_cast<unsigned char>(c)))
        return std::string(1, c);
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
    return escaped;
}

// Text for a unit file's free-text settings and comments: "%" is a specifier everywhere, a line break
// would end the setting and a backslash at the end would join the next line to it.
std::string UnitText(const std::string& text) {
    std::string escaped;
    for (char c : text)
        escaped += c == '%' ? std::string("%%")
                            : std::string(1, std::iscntrl(static_cast<unsigned char>(c)) ? ' ' : c);
    if (!escaped.empty() && escaped.back() == '\\')
        escaped += ' ';
    return escaped;
}

// The program as a run finds it, as an absolute path: systemd reads a first word beginning with "@",
// "-", ":", "+" or "!" as a prefix, a path that is not absolute as a name to search for, and refuses a
// path with a control character, a quote or a backslash.
std::optional<std::string> ExecutablePath(const TScheduledJob& job) {
    const std::filesystem::path program(ResolveProgram(job.Command, job.Directory));
    const std::string path = program.lexically_normal().string();
    const auto unsafe = [](char c) {
        return std::iscntrl(static_cast<unsigned char>(c)) || c == '\\' || c == '"' || c == '\'';
    };
    if (!program.is_absolute() || std::any_of(path.begin(), path.end(), unsafe))
        return std::nullopt;
    return path;
}

// systemd replaces variables in the words of a command line when it starts it, but not in the executable
// path, which it takes as written. The ":" prefix turns that replacement off, so that the path, the
// program's own name (argv[0]) and every word reach the program exactly as the unit writes them, "$"
// included; what the user manager's test mode shows is then what the program gets.
std::string ExecStartLine(const std::string& program, const std::vector<std::string>& words) {
    std::string line = ":" + SystemdQuoted(program);
    for (const std::string& word : words)
        line += " " + SystemdQuoted(word);
    return line;
}

// WorkingDirectory= takes its value as it stands: no quotes, no escapes.
std::optional<std::string> WorkingDirectoryValue(const std::string& folder) {
    if (std::any_of(folder.begin(), folder.end(),
                    [](char c) { return std::iscntrl(static_cast<unsigned char>(c)); }) ||
        !std::filesystem::path(folder).is_absolute())
        return std::nullopt;
    // A folder ending in "\" would join the next line; the same folder written with a "/" does not.
    return UnitText(folder.back() == '\\' ? folder + "/" : folder);
}

// The [Service] section's settings, one line each, or the reason why the job cannot be started by
// systemd exactly as a run starts it.
std::vector<std::string> ServiceSettings(const TScheduledJob& job, std::string& problem) {
    const std::optional<std::string> program = ExecutablePath(job);
    if (!program) {
        problem = "systemd kann das Programm \"" + job.Command +
                  "\" nicht genau so starten (ohne Arbeitsordner kein absoluter Pfad, oder Steuerzeichen, "
                  "Anführungszeichen oder \\ im Pfad)";
        return {};
    }
    const auto words = SplitShellWords(job.Parameters);
    if (!words) {
        problem = "die Parameter haben ein offenes Anführungszeichen";
        return {};
    }
    std::vector<std::string> settings{"Type=simple"};
    if (!job.Directory.empty()) {
        const std::optional<std::string> folder = WorkingDirectoryValue(job.Directory);
        if (!folder) {
            problem = "der Arbeitsordner ist kein absoluter Pfad oder enthält Steuerzeichen";
            return {};
        }
        settings.push_back("WorkingDirectory=" + *folder);
    }
    settings.push_back("ExecStart=" + ExecStartLine(*program, *words));
    if (job.LowPriority) {
        settings.push_back("Nice=10");
        settings.push_back("IOSchedulingClass=idle");
    }
    if (job.MaxTimeOut > 0) {
        // systemd ends a unit that overruns; velmorCron does so only with "Prozess beenden".
        if (job.KillProcess)
            settings.push_back("RuntimeMaxSec=" + std::to_string(job.MaxTimeOut) + "min");
        else
            settings.push_back("# max. Laufzeit " + std::to_string(job.MaxTimeOut) +
                               " Minuten ohne Beenden des Prozesses: systemd kennt das nicht");
    }
    return settings;
}

std::string Header(const TScheduledJob& job) {
    return std::string(SystemdExportHeader) + "\n# Aufgabe \"" + UnitText(job.Title) + "\" (" + job.Id() +
           ")\n";
}

std::string ServiceText(const TScheduledJob& job, const std::vector<std::string>& settings,
                        const std::string& unmatched) {
    std::string text = Header(job);
    if (!unmatched.empty())
        text += "# Kein Timer: " + UnitText(unmatched) + ".\n";
    text += "[Unit]\nDescription=velmorCron: \"" + UnitText(job.Title) + "\"\n\n[Service]\n";
    for (const std::string& setting : settings)
        text += setting + "\n";
    return text + FailureHandlingText(job);
}

std::string TimerText(const TScheduledJob& job, const std::vector<std::string>& expressions) {
    std::string text = Header(job) + "# " + UnitText(ScheduleDescription(job)) +
                       "\n[Unit]\nDescription=" + "Zeitplan von velmorCron: \"" + UnitText(job.Title) +
                       "\"\n\n[Timer]\n";
    for (const std::string& e : expressions)
        text += "OnCalendar=" + e + "\n";
    // The scheduler looks every second; systemd would otherwise gather runs within a minute.
    text += "AccuracySec=1s\n";
    if (CatchesUp(job))
        text += "Persistent=true\n";
    return text + "\n[Install]\nWantedBy=timers.target\n";
}

// Where systemd cannot hold the schedule, its closest expression is kept in the service for whoever
// writes a timer by hand.
std::string Unmatched(const TScheduledJob& job, const std::string& problem) {
    std::string text = problem;
    for (const std::string& e : ClosestExpressions(job))
        text += "; am nächsten kommt OnCalendar=" + e;
    return text;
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
    case frEvent:
        problem = "ein Lauf bei Ereignis hat keinen Kalenderzeitpunkt";
        return {};
    }
    return {};
}

TSystemdUnits SystemdUnits(const TScheduledJob& job, const std::string& name, const TSystemdChain& chain) {
    TSystemdUnits units;
    units.Name = name;
    const std::vector<std::string> settings = ServiceSettings(job, units.Problem);
    if (settings.empty()) {
        if (!chain.Triggers.empty())
            units.Problem += "; so startet auch keiner die Dienste der Aufgaben, die ihr folgen";
        return units;
    }
    if (job.Frequency == frEvent) {
        units.Problem = chain.Problem;
        units.Service = ServiceText(job, settings, "") + chain.Triggers;
        if (!chain.Problem.empty())
            units.Service += "# Nicht übertragbar: " + UnitText(chain.Problem) + "\n";
        return units;
    }
    const std::vector<std::string> expressions = CalendarExpressions(job, units.Problem);
    units.Service = ServiceText(job, settings, units.Problem.empty() ? "" : Unmatched(job, units.Problem)) +
                    chain.Triggers;
    if (units.Problem.empty())
        units.Timer = TimerText(job, expressions);
    return units;
}

std::vector<std::string> SystemdUnitNames(const std::vector<std::string>& titles) {
    return UnitNames(titles, "velmorcron-", MaxUnitNameLength);
}

const char* const SystemdExportHeader = "# Geschrieben von velmorCron --export-systemd; ein neuer Export "
                                        "ersetzt oder entfernt diese Datei.";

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
        default:
            quoted += ControlEscaped(c);
        }
    }
    return quoted + "\"";
}

} // namespace vmc
