#include "vmc_cronjob.h"

#include "vmc_clock.h"
#include "vmc_cronsummertime.h"
#include "vmc_daywindow.h"
#include "vmc_nextrun.h"
#include "vmc_programpath.h"
#include "vmc_retryplan.h"
#include "vmc_schedtext.h"
#include "vmc_shellwords.h"
#include "vmc_unitnames.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace vmc {
namespace {

// The run that no longer counts as missed: the scheduler's own grace for a late tick.
constexpr int OnTimeSeconds = static_cast<int>(LateTickGraceMSecs / 1000);
constexpr int SecondsPerDay = 86400;

// "1-5", "0,15,30,45", "8-17,19": runs of three or more become ranges.
std::string CronList(const std::vector<int>& values) {
    std::string text;
    for (size_t i = 0; i < values.size();) {
        // The values have to ascend without duplicates, since a run grows only while the next
        // value is exactly one higher. {0, 1, 2, 5, 6} gives "0-2,5,6": a run of two is written as
        // two values.
        size_t last = i;
        while (last + 1 < values.size() && values[last + 1] == values[last] + 1)
            ++last;
        text += (text.empty() ? "" : ",") + std::to_string(values[i]);
        if (last >= i + 2)
            text += "-" + std::to_string(values[last]);
        else if (last == i + 1)
            text += "," + std::to_string(values[last]);
        i = last + 1;
    }
    return text;
}

// Cron counts the days of the week from Sunday as 0.
std::string CronDays(TWeekDays days) {
    // TWeekDay counts from Monday as 0, so adding 6 modulo 7 maps cron's 0 to 6 (Sunday) and
    // cron's 1 to 0 (Monday). The loop runs in cron's order to hand CronList ascending values.
    std::vector<int> values;
    for (int cron = 0; cron < 7; ++cron)
        if (days.Contains(static_cast<TWeekDay>((cron + 6) % 7)))
            values.push_back(cron);
    // An empty set would give an empty field and break the five-field form, so callers with a
    // possibly empty set write "*" themselves.
    return values.size() == 7 ? "*" : CronList(values);
}

std::string Two(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

struct TTimeOfDay {
    int Hour, Minute, Second;
};

TTimeOfDay TimeOfDayOf(TDateTime t) {
    // SecondOfDay stays below 86400, so the hour is at most 23: 30620 becomes 8, 30 and 20.
    const int s = SecondOfDay(t);
    return {s / 3600, s / 60 % 60, s % 60};
}

void AddProblem(std::string& problem, const std::string& text) {
    problem += (problem.empty() ? "" : "; ") + text;
}

// Cron starts a run at second 0 of its minute. A job at 08:00:20 would start 20 seconds early, and
// even that counts as a problem and suspends the CronJob.
void CheckSecond(int second, std::string& problem) {
    if (second != 0)
        AddProblem(problem, "cron kennt keine Sekunden (Start " + std::to_string(second) + " s früher)");
}

// Cron's first two fields, the minute before the hour: 08:05 gives "5 8". The seconds are dropped
// here and reported through CheckSecond.
std::string AtTime(TDateTime t) {
    const TTimeOfDay time = TimeOfDayOf(t);
    return std::to_string(time.Minute) + " " + std::to_string(time.Hour);
}

// Hours with the same minutes share one expression; cron has only one per CronJob, so the largest group
// is the closest form and the runs outside it are named.
TCronSchedule DailyCron(const TScheduledJob& job) {
    TCronSchedule schedule;
    const std::string days = job.WeekDays.Empty() ? "*" : CronDays(job.WeekDays);
    const TWindowSlots slots = WindowSlots(job);
    // The expression still needs five valid fields although the job never runs, so the window's
    // start stands in for the missing slots.
    if (slots.MinutesOfHour.empty() || job.WeekDays.Empty())
        return {AtTime(job.StartTime) + " * * " + days, "die Aufgabe hat keinen Lauf"};
    // The key is the whole list of minutes. For 08:00 to 18:00 every 15 minutes, hours 8 to 17
    // share {0, 15, 30, 45} and hour 18 has only {0}. The slots come in ascending hours, so each
    // group's hours ascend too, as CronList needs.
    std::map<std::vector<int>, std::vector<int>> hoursOfMinutes;
    for (const auto& [hour, minutes] : slots.MinutesOfHour)
        hoursOfMinutes[minutes].push_back(hour);
    // Size means runs per day, minutes times hours: 40 against 1 in that window. On a tie the
    // group with the smaller minute list stays, because only a strictly larger one replaces it.
    auto largest = hoursOfMinutes.begin();
    for (auto it = hoursOfMinutes.begin(); it != hoursOfMinutes.end(); ++it)
        if (it->first.size() * it->second.size() > largest->first.size() * largest->second.size())
            largest = it;
    schedule.Expression = CronList(largest->first) + " " + CronList(largest->second) + " * * " + days;
    // Every 90 minutes from 08:00 to 12:30 gives the groups {0} at 8 and 11 and {30} at 9 and 12.
    // The tie keeps "0 8,11", and the text names 09:30 and 12:30.
    std::string missing;
    for (const auto& [minutes, hours] : hoursOfMinutes)
        if (minutes != largest->first)
            for (int hour : hours)
                for (int minute : minutes)
                    missing += (missing.empty() ? "" : ", ") + Two(hour) + ":" + Two(minute);
    if (!missing.empty())
        AddProblem(schedule.Problem, "cron fasst die Läufe um " + missing + " nicht in denselben Zeitplan");
    // Checked here and not in CronSchedule, because a daily job's second comes from the window's
    // start and not from DateTime.
    CheckSecond(slots.Second, schedule.Problem);
    return schedule;
}

TCronSchedule WeeklyCron(const TScheduledJob& job) {
    TCronSchedule schedule{
        AtTime(job.DateTime) + " * * " + (job.WeekDays.Empty() ? "*" : CronDays(job.WeekDays)), ""};
    if (job.WeekDays.Empty())
        AddProblem(schedule.Problem, "die Aufgabe hat keinen Lauf");
    if (EffectiveInterval(job) > 1)
        AddProblem(schedule.Problem, "cron kennt keine Wiederholung " + WeeksText(EffectiveInterval(job)));
    return schedule;
}

// Cron joins a day of the month and a day of the week with "or", so a weekday of a month has no form.
TCronSchedule MonthlyCron(const TScheduledJob& job) {
    const std::string at = AtTime(job.DateTime);
    TCronSchedule schedule;
    // A negative Day selects a weekday of the month, 0 or anything from 31 up the last day, and 1
    // to 30 that day itself. Only 1 to 28 exist in every month and pass without a problem.
    if (job.Day < 0) {
        schedule.Expression = at + " * * " + CronDays(TWeekDays{job.WeekDay});
        schedule.Problem = "cron kennt keinen bestimmten Wochentag eines Monats";
    } else if (job.Day == 0 || job.Day >= 31) {
        schedule.Expression = at + " 28 * *";
        schedule.Problem = "cron kennt keinen letzten Tag des Monats";
    } else {
        schedule.Expression = at + " " + std::to_string(job.Day) + " * *";
        if (job.Day >= 29)
            schedule.Problem = "im Februar läuft die Aufgabe an dessen letztem Tag, cron gar nicht";
    }
    if (EffectiveInterval(job) > 1)
        AddProblem(schedule.Problem, "cron kennt keine Wiederholung " + MonthsText(EffectiveInterval(job)));
    return schedule;
}

TCronSchedule OnceCron(const TScheduledJob& job) {
    const TDateTimeParts p = DecodeDateTime(job.DateTime);
    // Both branches give a reason, so a one-time job is exported suspended in either case and its
    // seconds need no check of their own.
    return {AtTime(job.DateTime) + " " + std::to_string(p.Date.Day) + " " + std::to_string(p.Date.Month) +
                " *",
            job.LastRun() > 0 || job.DateTime <= 0 ? "die einmalige Aufgabe hat keinen weiteren Lauf"
                                                   : "cron kennt kein Jahr, der Lauf käme jedes Jahr wieder"};
}

// The most days from one selected day to the next.
int LongestGapInDays(TWeekDays days) {
    int longest = 0;
    for (int day = wdMonday; day <= wdSunday; ++day) {
        if (!days.Contains(static_cast<TWeekDay>(day)))
            continue;
        int gap = 1;
        while (gap < 7 && !days.Contains(static_cast<TWeekDay>((day + gap) % 7)))
            ++gap;
        longest = std::max(longest, gap);
    }
    return longest;
}

// A daily job that catches up may run until its next slot: an interval later, or, when it runs once per
// window, at the next selected day's window start, which the scheduler keeps for every day's window.
int DailyCatchUpDeadline(const TScheduledJob& job) {
    if (RunsOncePerWindow(job))
        return LongestGapInDays(job.WeekDays) * SecondsPerDay;
    return std::max(OnTimeSeconds, EffectiveInterval(job) * 60);
}

// How long after a missed moment Kubernetes may still start the run: a job that catches up may run until
// its next moment, one that does not only within the scheduler's own grace. None for a one-time job: the
// scheduler keeps it due until it has run, and Kubernetes, without a deadline, starts a missed run however
// late, also when the CronJob is no longer suspended.
std::optional<int> StartingDeadline(const TScheduledJob& job) {
    if (job.Frequency == frOnce)
        return std::nullopt;
    const bool catchesUp = job.Frequency == frMonthly || job.RetrieveMissedRun;
    if (!catchesUp)
        return OnTimeSeconds;
    switch (job.Frequency) {
    case frDaily:
        return DailyCatchUpDeadline(job);
    case frWeekly:
        return 7 * SecondsPerDay;
    default:
        return 28 * SecondsPerDay;
    }
}

// A YAML string in double quotes, the form that can hold every character.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Where char is signed, the bytes of an umlaut in UTF-8 are negative and would pass for
        // control characters. As unsigned values they lie above 0x7F and are copied unchanged,
        // while a tab becomes \x09.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            quoted += std::string("\\") + c;
        else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            quoted += escaped;
        } else
            quoted += c;
    }
    return quoted + "\"";
}

std::string QuotedList(const std::vector<std::string>& words) {
    std::string list = "[";
    for (size_t i = 0; i < words.size(); ++i)
        list += (i ? ", " : "") + Quoted(words[i]);
    return list + "]";
}

// A comment line may hold anything but a line break.
std::string Comment(const std::string& text) {
    std::string line = "# ";
    for (char c : text)
        line += c == '\n' || c == '\r' ? ' ' : c;
    return line + "\n";
}

// A bare name is looked up on the image's PATH; a path is taken as a run takes it.
std::string ContainerProgram(const TScheduledJob& job) {
    return job.Command.find('/') == std::string::npos ? job.Command
                                                      : ResolveProgram(job.Command, job.Directory);
}

std::string ContainerText(const TScheduledJob& job, const std::vector<std::string>& words,
                          const TCronJobTarget& target) {
    std::string text = "          containers:\n"
                       "            - name: job\n"
                       "              image: " +
                       Quoted(target.Image) +
                       "\n              command: " + QuotedList({ContainerProgram(job)}) + "\n";
    // With command set and args absent, Kubernetes ignores the image's own default arguments, so a
    // job without parameters really runs without any.
    if (!words.empty())
        text += "              args: " + QuotedList(words) + "\n";
    if (!job.Directory.empty())
        text += "              workingDir: " + Quoted(job.Directory) + "\n";
    return text;
}

std::string JobTemplateText(const TScheduledJob& job, const std::vector<std::string>& words,
                            const TCronJobTarget& target) {
    std::string text =
        "  jobTemplate:\n    spec:\n      backoffLimit: " + std::to_string(BackoffLimit(job)) + "\n";
    // Kubernetes ends a run that overruns; velmorCron does so only with "Prozess beenden".
    if (job.MaxTimeOut > 0 && job.KillProcess)
        text += "      activeDeadlineSeconds: " + std::to_string(job.MaxTimeOut * 60) + "\n";
    else if (job.MaxTimeOut > 0)
        text += "      " + Comment("max. Laufzeit " + std::to_string(job.MaxTimeOut) +
                                   " Minuten ohne Beenden des Prozesses: Kubernetes kennt das nicht");
    // With Never, a failed container is not restarted in its pod; the Job creates a new pod, and
    // that is what backoffLimit counts.
    return text + "      template:\n        spec:\n          restartPolicy: Never\n" +
           ContainerText(job, words, target);
}

std::string MetadataText(const TScheduledJob& job, const std::string& name, const TCronJobTarget& target) {
    std::string text = "metadata:\n  name: " + name + "\n";
    if (!target.Namespace.empty())
        text += "  namespace: " + target.Namespace + "\n";
    // The id names the job whatever its title becomes: the name follows the title, the id stays.
    return text + "  annotations:\n    velmorcron/title: " + Quoted(job.Title) +
           "\n    velmorcron/schedule: " + Quoted(ScheduleDescription(job)) +
           "\n    velmorcron/id: " + Quoted(job.Id()) + "\n";
}

std::string SpecText(const TScheduledJob& job, const TCronSchedule& schedule, const TCronJobTarget& target) {
    std::string text = "spec:\n  schedule: " + Quoted(schedule.Expression) + "\n";
    if (!target.TimeZone.empty())
        text += "  timeZone: " + Quoted(target.TimeZone) + "\n";
    // The scheduler never starts a job again before its previous run has ended, unless it does not wait
    // for its runs at all.
    const bool once = !job.FireAndForget || job.FireOnlyOnce;
    text += std::string("  concurrencyPolicy: ") + (once ? "Forbid" : "Allow") + "\n";
    if (const std::optional<int> deadline = StartingDeadline(job))
        text += "  startingDeadlineSeconds: " + std::to_string(*deadline) + "\n";
    if (!schedule.Problem.empty())
        text += "  suspend: true\n";
    return text;
}

} // namespace

const char* const CronJobExportHeader =
    "# Geschrieben von velmorCron --export-kubernetes; ein neuer Export ersetzt oder entfernt diese Datei.";

TCronSchedule CronSchedule(const TScheduledJob& job) {
    TCronSchedule schedule;
    switch (job.Frequency) {
    case frOnce:
        return OnceCron(job);
    case frDaily:
        return DailyCron(job);
    case frWeekly:
        schedule = WeeklyCron(job);
        break;
    case frMonthly:
        schedule = MonthlyCron(job);
        break;
    case frStartUp:
        return {"0 0 1 1 *", "ein Lauf beim Programmstart hat in cron keinen Zeitpunkt"};
    case frEvent:
        return {"0 0 1 1 *", "ein Kubernetes-CronJob kann keine Ereignisse ausdrücken"};
    }
    CheckSecond(TimeOfDayOf(job.DateTime).Second, schedule.Problem);
    return schedule;
}

TCronJobManifest CronJobManifest(const TScheduledJob& job, const std::string& name,
                                 const TCronJobTarget& target) {
    TCronJobManifest manifest;
    manifest.Name = name;
    const auto words = SplitShellWords(job.Parameters);
    if (!words) {
        manifest.Problem = "die Parameter haben ein offenes Anführungszeichen";
        return manifest;
    }
    const TCronSchedule schedule = CronSchedule(job);
    manifest.Problem = schedule.Problem;
    manifest.Warning = RepeatedHourText(schedule.Expression, target.TimeZone, Now());
    manifest.Text = std::string(CronJobExportHeader) + "\n" +
                    Comment("Aufgabe \"" + job.Title + "\": " + ScheduleDescription(job));
    if (!schedule.Problem.empty())
        manifest.Text +=
            Comment("Nicht übertragbar: " + schedule.Problem +
                    "; der CronJob ist angehalten (suspend), der Zeitplan ist die nächste Form.");
    if (!manifest.Warning.empty())
        manifest.Text += Comment("Anders als in velmorCron: " + manifest.Warning + ".");
    manifest.Text += "apiVersion: batch/v1\nkind: CronJob\n" + MetadataText(job, name, target) +
                     SpecText(job, schedule, target) + JobTemplateText(job, *words, target);
    return manifest;
}

std::vector<std::string> CronJobNames(const std::vector<std::string>& titles) {
    // Kubernetes appends up to 11 characters to a CronJob's name for each Job, whose own name may
    // have 63; hence 52.
    return UnitNames(titles, "velmorcron-", 52);
}

// Kubernetes waits between the attempts by its own doubling back-off, which starts at ten seconds; the
// job's first wait has no field there.
int BackoffLimit(const TScheduledJob& job) {
    // A negative count becomes 0. The limit is written even then, because Kubernetes would
    // otherwise use its default of 6.
    return std::clamp(job.RetryCount, 0, MaxRetryCount);
}

bool IsNamespaceName(const std::string& name) {
    const auto inner = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    // The test for an empty name has to come first, since front and back need at least one
    // character.
    return !name.empty() && name.size() <= 63 && std::all_of(name.begin(), name.end(), inner) &&
           name.front() != '-' && name.back() != '-';
}

} // namespace vmc
