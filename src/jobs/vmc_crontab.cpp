/*
 * Turns the text of a crontab into stored jobs, one line at a time. Setting lines change a state
 * that the importer carries forward, so a variable acts only on the lines below it and the lines
 * must be fed in file order. A job line goes from its time fields through the user check to its
 * command, which is wrapped into a shell script together with the settings in force. The result is
 * compared with the jobs already there before a new one is added, and each step that ends a line
 * records an outcome. The last functions put these outcomes into German sentences.
 */
#include "vmc_crontab.h"

#include "vmc_cronfields.h"
#include "vmc_cronplan.h"
#include "vmc_schedtext.h"
#include "vmc_text.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace vmc {
namespace {

constexpr size_t TitleLength = 60; // characters
constexpr const char* DefaultShell = "/bin/sh";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimmedLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The next word of the line, taken from its front.
std::string NextWord(std::string_view& rest) {
    // Leading blanks go first, so an empty word means that nothing but blanks was left. Callers
    // rely on this to notice missing fields. The blank after the word stays in the rest for the
    // next call to skip.
    rest = TrimmedLeft(rest);
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end]))
        ++end;
    std::string word(rest.substr(0, end));
    rest.remove_prefix(end);
    return word;
}

// Quoted for a POSIX shell, and for the program's own splitting of the parameters, which reads quotes alike.
std::string ShellQuoted(std::string_view word) {
    // Inside single quotes a POSIX shell takes every character literally except the quote itself,
    // so each quote closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'. An empty word becomes '' and remains an argument.
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The settings in force, from the lines read so far.
struct TSettings {
    // Kept apart from Environment: a SHELL line chooses who runs the command but is not exported
    // to it.
    std::string Shell = DefaultShell;
    std::string Home;
    std::string MailTo;
    std::vector<std::pair<std::string, std::string>> Environment; // handed to the commands
    int ZoneLine = 0;                                             // the line of a CRON_TZ or TZ in force
};

// "NAME = value", the value in matching quotes when it keeps blanks at its ends.
std::optional<std::pair<std::string, std::string>> Setting(std::string_view line) {
    size_t end = 0;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
        ++end;
    // A leading digit marks a time field such as "0 3 * * *", not a name. Lines starting with "*"
    // or "@" give no name at all and leave here too, so they go on to be read as jobs.
    if (end == 0 || std::isdigit(static_cast<unsigned char>(line[0])))
        return std::nullopt;
    std::string_view rest = TrimmedLeft(line.substr(end));
    if (rest.empty() || rest.front() != '=')
        return std::nullopt;
    std::string_view value = TrimmedLeft(rest.substr(1));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    // The length check leaves a value that is one lone quote as it is, since that character would
    // otherwise count as both its opening and its closing quote. The blanks outside the quotes are
    // already gone, those inside stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::pair{std::string(line.substr(0, end)), std::string(value)};
}

// The command up to its first unescaped "%"; what follows goes to its standard input, each further "%"
// a line break. "\%" is a "%" of its own.
struct TCommandText {
    std::string Command;
    std::string Input;
    bool HasInput = false;
};

TCommandText SplitPercent(std::string_view text) {
    TCommandText split;
    for (size_t i = 0; i < text.size(); ++i) {
        // Chosen anew for each character, because the first bare "%" switches the target from
        // command to input. For example, "cat%a%b\%" gives the command "cat" and the input "a", a
        // line break, "b%".
        std::string& part = split.HasInput ? split.Input : split.Command;
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '%') {
            part += '%';
            ++i;
        } else if (text[i] == '%') {
            // Tested before the flag is set, so the first "%" only separates and adds no line
            // break. A command that ends in its first "%" has HasInput set with an empty Input,
            // which still gives it an empty standard input.
            if (split.HasInput)
                part += '\n';
            split.HasInput = true;
        } else {
            part += text[i];
        }
    }
    return split;
}

// The script /bin/sh runs: the file's variables, then the command in the file's shell with its input.
std::string Script(const TCommandText& command, const TSettings& settings) {
    std::string script;
    // The names can stand unquoted because Setting accepts only letters, digits and underscores,
    // with no digit in front. The values can hold anything and need the quotes.
    for (const auto& [name, value] : settings.Environment)
        script += "export " + name + "=" + ShellQuoted(value) + "\n";
    // The input is an argument of printf's "%s" and not its format, so percent signs and
    // backslashes in it arrive unchanged. With SHELL=/bin/bash, "cat%hi" becomes printf '%s' 'hi'
    // | '/bin/bash' -c 'cat'.
    if (command.HasInput)
        script += "printf '%s' " + ShellQuoted(command.Input) + " | " + ShellQuoted(settings.Shell) + " -c " +
                  ShellQuoted(command.Command);
    else if (settings.Shell != DefaultShell)
        script += "exec " + ShellQuoted(settings.Shell) + " -c " + ShellQuoted(command.Command);
    else
        script += command.Command;
    // In the plain case the command is appended unquoted, as the /bin/sh that reads this script is
    // already the shell it asks for.
    return script;
}

// The command on one line, its blanks made one, cut after a title's length in characters.
std::string TitleOf(const std::string& command) {
    std::string title;
    for (char c : command)
        if (!IsBlank(c) || (!title.empty() && title.back() != ' '))
            title += IsBlank(c) ? ' ' : c;
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
    // in front of a whole character. With 61 ASCII letters the count passes 60 at index 60, and
    // the title is the first 60 letters and the ellipsis; 60 letters stay whole.
    for (size_t at = 0; at < title.size(); ++at)
        if ((static_cast<unsigned char>(title[at]) & 0xC0) != 0x80 && ++characters > TitleLength)
            return title.substr(0, at) + "…";
    return title;
}

// MAILTO holds addresses separated by commas, the job's mail by ";".
std::string Recipients(const std::string& mailTo) {
    std::string list;
    std::string_view rest = mailTo;
    while (!rest.empty()) {
        // Without a further comma, find returns npos and the minimum makes the rest the last
        // address. The same limit below keeps remove_prefix within the text. Empty pieces are
        // dropped: "a, ,b" becomes "a;b".
        const size_t comma = std::min(rest.find(','), rest.size());
        std::string_view address = TrimmedLeft(rest.substr(0, comma));
        while (!address.empty() && IsBlank(address.back()))
            address.remove_suffix(1);
        if (!address.empty())
            list += (list.empty() ? "" : ";") + std::string(address);
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return list;
}

// What a job line asks for, once read.
struct TLineJob {
    TCronSchedule Schedule;
    TDateTime LastRun = 0;
    std::string Title;
    std::string Parameters;
};

using TLineRead = std::variant<TLineJob, std::string>;

// The schedule of the time fields at the front of the line, and its last moment before now.
std::variant<std::pair<TCronSchedule, TDateTime>, std::string> TimeOfLine(std::string_view& rest,
                                                                          TDateTime now) {
    TCronFieldTexts texts;
    const std::string first = NextWord(rest);
    // Must come before the nickname lookup, which has no fields for @reboot and would have it
    // refused as unknown. The last run 0 is a placeholder that StoreJob does not store for a
    // start-up job.
    if (SameText(first, "@reboot"))
        return std::pair{StartUpSchedule(), TDateTime{0}};
    if (!first.empty() && first.front() == '@') {
        const std::optional<TCronFieldTexts> named = NicknameFields(first);
        if (!named)
            return "unbekannter Kurzname " + first;
        texts = *named;
    } else {
        texts[0] = first;
        for (size_t i = 1; i < texts.size(); ++i)
            if ((texts[i] = NextWord(rest)).empty())
                return std::string("weniger als fünf Zeitfelder");
    }
    std::variant<TCronFields, std::string> fields = ParseCronFields(texts);
    if (auto* reason = std::get_if<std::string>(&fields))
        return std::move(*reason);
    std::variant<TCronSchedule, std::string> schedule = ScheduleOfCronFields(std::get<TCronFields>(fields));
    if (auto* reason = std::get_if<std::string>(&schedule))
        return std::move(*reason);
    // Reached only once a schedule exists, which PreviousCronRun requires, because it takes the
    // two day fields as restricting together. For "0 3 * * *" at 10:00 it gives today 03:00, at
    // 02:00 yesterday 03:00.
    return std::pair{std::get<TCronSchedule>(schedule), PreviousCronRun(std::get<TCronFields>(fields), now)};
}

TLineRead ReadJobLine(std::string_view rest, const TCrontabSource& source, const TSettings& settings,
                      TDateTime now) {
    // Takes the time fields off the front of rest, so what remains starts with the user in the
    // system form and with the command otherwise. The checks run in order and the first reason
    // found is the one reported.
    auto time = TimeOfLine(rest, now);
    if (auto* reason = std::get_if<std::string>(&time))
        return std::move(*reason);
    if (source.SystemForm) {
        const std::string user = NextWord(rest);
        if (user.empty())
            return std::string("kein Benutzer und kein Befehl");
        if (user != source.UserName)
            return "cron startet die Zeile als Benutzer \"" + user + "\", velmorCron seine Aufgaben als \"" +
                   source.UserName + "\"";
    }
    rest = TrimmedLeft(rest);
    if (rest.empty())
        return std::string("kein Befehl");
    if (settings.ZoneLine > 0)
        return "gilt in der Zeitzone aus Zeile " + std::to_string(settings.ZoneLine) +
               "; velmorCron plant in der Ortszeit des Rechners";
    const TCommandText command = SplitPercent(rest);
    const auto& [schedule, lastRun] = std::get<0>(time);
    // The script is quoted as a whole, although parts of it are quoted already, so that it reaches
    // /bin/sh as the single argument after -c.
    return TLineJob{schedule, lastRun, TitleOf(command.Command),
                    "-c " + ShellQuoted(Script(command, settings))};
}

bool IsSameJob(const TScheduledJob& job, const TLineJob& line) {
    // Title, directory, mail and the active flag are not compared, so a job that was renamed or
    // switched off still counts as present. The exported variables and the shell are part of the
    // parameters, so changing one of them makes a different job.
    return job.Command == DefaultShell && job.Parameters == line.Parameters && line.Schedule.SameAs(job);
}

const TScheduledJob* FindSame(const TJobList& jobs, const TLineJob& line) {
    for (int i = 0; i < jobs.Count(); ++i)
        if (IsSameJob(*jobs.Items(i), line))
            return jobs.Items(i);
    return nullptr;
}

void StoreJob(TScheduledJob& job, const TLineJob& line, const TSettings& settings,
              const TJobStorage& storage) {
    job.Active = true;
    job.Title = line.Title;
    job.Command = DefaultShell;
    job.Parameters = line.Parameters;
    job.Directory = settings.Home;
    job.CaptureOutput = true; // cron collects the output, too
    line.Schedule.StoreTo(job);
    // With the last run at cron's latest start, the next run is reckoned from there. A start-up
    // schedule has no such moment.
    if (line.Schedule.Frequency != frStartUp)
        job.SetLastRun(line.LastRun);
    if (!settings.MailTo.empty() && !storage.SmtpHost.empty()) {
        job.FailureMail.Enabled = true;
        job.FailureMail.Subject = DefaultFailureSubject;
        job.FailureMail.Recipient = Recipients(settings.MailTo);
        job.FailureMail.Sender = storage.SmtpSender;
    }
}

// The line breaks of the script are shown as such, so that each line of the outcome stays one line.
std::string JobDetail(const TScheduledJob& job) {
    std::string command = job.Command + " " + job.Parameters;
    // The search can resume at the replaced position, since the inserted sign contains no line
    // break itself.
    for (size_t at = command.find('\n'); at != std::string::npos; at = command.find('\n', at))
        command.replace(at, 1, "⏎");
    return "\"" + job.Title + "\", " + ScheduleDescription(job) + ": " + command;
}

class TImporter {
public:
    // Storage and source are held by reference and must outlive the importer. The source's home
    // applies until a HOME line replaces it.
    TImporter(TJobStorage& storage, const TCrontabSource& source, TDateTime now, bool dryRun)
        : FStorage(storage), FSource(source), FNow(now), FDryRun(dryRun) {
        FSettings.Home = source.Home;
    }

    void Line(int number, const std::string& text) {
        const std::string_view rest = TrimmedLeft(text);
        if (rest.empty() || rest.front() == '#')
            return;
        if (const auto setting = Setting(rest))
            Take(number, text, setting->first, setting->second);
        else
            Job(number, text, rest);
    }

    TCrontabImport Result() { return std::move(FResult); }

private:
    void Take(int number, const std::string& text, const std::string& name, const std::string& value) {
        if (name == "CRON_TZ" || name == "TZ") {
            FSettings.ZoneLine = value.empty() ? 0 : number;
            if (!value.empty())
                Add(number, text, coRefused,
                    "eine Zeitzone für die Zeilen danach; velmorCron plant in der Ortszeit des Rechners");
        } else if (name == "MAILTO") {
            FSettings.MailTo = value;
            if (!value.empty() && FStorage.SmtpHost.empty())
                Add(number, text, coRefused,
                    "kein SMTP-Server eingestellt: die Aufgaben danach senden keine Fehler-Mail");
        } else if (name == "SHELL") {
            FSettings.Shell = value;
        } else if (name != "LOGNAME") { // cron sets LOGNAME itself
            // HOME acts twice: as the directory the job starts in and, like other variables, as an
            // export in the script.
            if (name == "HOME")
                FSettings.Home = value;
            auto& environment = FSettings.Environment;
            // A repeated name is overwritten in place, which keeps the order of first appearance:
            // A=1, B=2, A=3 exports A=3, then B=2. The order matters because jobs are recognised
            // by the text of their script.
            const auto it = std::find_if(environment.begin(), environment.end(),
                                         [&](const auto& entry) { return entry.first == name; });
            if (it == environment.end())
                environment.emplace_back(name, value);
            else
                it->second = value;
        }
    }

    void Job(int number, const std::string& text, std::string_view rest) {
        const TLineRead read = ReadJobLine(rest, FSource, FSettings, FNow);
        if (const auto* reason = std::get_if<std::string>(&read))
            return Add(number, text, coRefused, *reason);
        const TLineJob& line = std::get<TLineJob>(read);
        const TScheduledJob* same = FindSame(FStorage.JobList(), line);
        // In a real run a repeated line finds its first copy in the storage. In a dry run that
        // copy exists only in this second list, so both runs report the repeat as present.
        if (!same)
            same = FindSame(FWouldMake, line);
        if (same)
            return Add(number, text, coPresent, JobDetail(*same));
        TScheduledJob* job = FDryRun ? FWouldMake.Add() : FStorage.JobList().Add();
        StoreJob(*job, line, FSettings, FStorage);
        Add(number, text, coMade, JobDetail(*job));
    }

    void Add(int number, const std::string& text, TCrontabOutcome outcome, std::string detail) {
        FResult.Lines.push_back({number, text, outcome, std::move(detail)});
    }

    TJobStorage& FStorage;
    const TCrontabSource& FSource;
    TDateTime FNow;
    bool FDryRun;
    TSettings FSettings;
    TJobList FWouldMake; // the jobs of a dry run, which never reach the storage
    TCrontabImport FResult;
};

std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

TCrontabSource CurrentUserSource(bool systemForm) {
    TCrontabSource source;
    source.SystemForm = systemForm;
    // The entry belongs to the C library and can be overwritten by later calls, so its strings are
    // copied at once. Without an entry the user name stays empty, and every line of the system
    // form is then refused.
    if (const passwd* entry = getpwuid(geteuid())) {
        source.UserName = entry->pw_name;
        source.Home = entry->pw_dir;
    }
    return source;
}

bool IsSystemCrontabPath(std::string_view path) {
    // "/etc/cron.d/" has 12 characters, so the size check asks for a file name after it.
    return path == "/etc/crontab" || (path.rfind("/etc/cron.d/", 0) == 0 && path.size() > 12);
}

int TCrontabImport::Count(TCrontabOutcome outcome) const {
    return static_cast<int>(std::count_if(Lines.begin(), Lines.end(),
                                          [&](const TCrontabLine& l) { return l.Outcome == outcome; }));
}

TCrontabImport ImportCrontab(TJobStorage& storage, const std::string& text, const TCrontabSource& source,
                             TDateTime now, bool dryRun) {
    TImporter importer(storage, source, now, dryRun);
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i)
        importer.Line(static_cast<int>(i) + 1, lines[i]);
    return importer.Result();
}

std::string CrontabLineText(const TCrontabLine& line) {
    const std::string lead = "Zeile " + std::to_string(line.Number) + ": ";
    switch (line.Outcome) {
    case coMade:
        return lead + line.Detail;
    case coPresent:
        return lead + "schon vorhanden als " + line.Detail;
    case coRefused:
        break;
    }
    // The original line follows its reason, as a refused line has no job whose details could
    // identify it.
    return lead + "nicht übernommen, " + line.Detail + ": " + std::string(TrimmedLeft(line.Text));
}

std::string CrontabSummary(const TCrontabImport& import, bool dryRun) {
    const int made = import.Count(coMade);
    std::string summary = dryRun ? Counted(made, "Aufgabe würde", "Aufgaben würden") + " angelegt"
                                 : Counted(made, "Aufgabe", "Aufgaben") + " angelegt";
    summary += ", " + std::to_string(import.Count(coPresent)) + " schon vorhanden, ";
    // Setting lines that were refused, such as a time zone, count here too, so the number can
    // exceed that of the refused job lines.
    return summary + Counted(import.Count(coRefused), "Zeile", "Zeilen") + " nicht übernommen.";
}

} // namespace vmc
