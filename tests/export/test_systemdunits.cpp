// Jobs translated into systemd units: where systemd-analyze is installed, every kind of schedule it can
// express must name the same next run as the scheduler's own rule, and the units must pass its check.
#include "case_name.h"
#include "export_schedules.h"
#include "systemd_tools.h"
#include "test_files.h"
#include "test_timezone.h"
#include "vmc_datefmt.h"
#include "vmc_nextrun.h"
#include "vmc_systemdretry.h"
#include "vmc_systemdunits.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace vmc::test {
namespace {

// The earliest "Next elapse" of all expressions, as "yyyy-mm-dd hh:nn:ss".
std::string SystemdNextElapse(const std::vector<std::string>& expressions, TDateTime base) {
    QStringList arguments{
        "calendar", "--base-time=" + QString::fromStdString(FormatDateTime("yyyy-mm-dd hh:nn:ss", base))};
    for (const std::string& e : expressions)
        arguments << QString::fromStdString(e);
    const QString output = SystemdAnalyze(arguments);
    std::string earliest;
    for (const QString& line : output.split('\n')) {
        const QStringList words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0] == "Next" && words[1] == "elapse:") {
            const std::string moment = QString(words[3] + u' ' + words[4]).toStdString();
            if (earliest.empty() || moment < earliest)
                earliest = moment;
        }
    }
    EXPECT_FALSE(earliest.empty()) << output.toStdString();
    return earliest;
}

// The wall-clock time at which the scheduler, ticking every second from now on, finds the job due: the
// first time the clock shows that is at or after the job's next run.
std::string SchedulersRun(const TScheduledJob& job, TDateTime now) {
    const TDateTime next = NextRunTime(job, now);
    const TDateTimeParts p = DecodeDateTime(now);
    std::time_t t =
        LocalToUtc(p.Date.Year, p.Date.Month, p.Date.Day, p.Time.Hour, p.Time.Minute, p.Time.Second);
    while (LocalDateTimeFromUnix(t) < next)
        t += 60;
    while (LocalDateTimeFromUnix(t - 1) >= next)
        --t;
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalDateTimeFromUnix(t));
}

// Writes the units into dir and has systemd check them; the output is empty when all is well.
void ExpectUnitsPassTheCheck(const TSystemdUnits& units, const QTemporaryDir& dir) {
    QStringList files;
    for (const auto& [extension, text] :
         {std::pair{".service", &units.Service}, std::pair{".timer", &units.Timer}})
        if (!text->empty()) {
            files << dir.filePath(QString::fromStdString(units.Name) + extension);
            WriteFile(files.last().toStdString(), *text);
        }
    ASSERT_FALSE(files.isEmpty()) << units.Problem;
    int exitCode = -1;
    const QString output = SystemdAnalyze(QStringList{"verify"} + files, &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_EQ(output, "") << units.Service << units.Timer;
}

struct TScheduleCase {
    const char* Name;
    std::function<void(TScheduledJob&)> Set;
    TDateTime Now;
    TDateTime LastRun;
};

void Monthly(TScheduledJob& job, int32_t day, TWeekDay weekDay) {
    job.Frequency = frMonthly;
    job.Day = day;
    job.WeekDay = weekDay;
    job.DateTime = Time(10, 0);
    job.Interval = 1;
}

const TWeekDays Workdays{wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday};

// 5 March 2007 is a Monday. Each last run lies on the schedule's grid, where the floating rule of the
// scheduler and systemd's fixed calendar agree.
const std::vector<TScheduleCase> Expressible{
    {"once", [](TScheduledJob& j) { j.Frequency = frOnce, j.DateTime = At(3, 5, 14, 0); }, At(3, 5, 10, 0),
     0},
    {"daily hourly before the window",
     [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(18, 0), 60); }, At(3, 5, 7, 30),
     At(3, 2, 17, 0)},
    {"daily every 15 minutes", [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(18, 0), 15); },
     At(3, 5, 9, 20), At(3, 5, 9, 15)},
    {"daily every 7 minutes", [](TScheduledJob& j) { Daily(j, {wdMonday}, Time(8, 0), Time(9, 0), 7); },
     At(3, 5, 8, 30), At(3, 5, 8, 28)},
    // A run up to a minute after the window's end still belongs to it.
    {"daily run in the minute after the window",
     [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(8, 59), 60); }, At(3, 5, 8, 30),
     At(3, 5, 8, 0)},
    {"daily window ending just before midnight",
     [](TScheduledJob& j) { Daily(j, Workdays, Time(23, 0), EncodeTime(23, 59, 30, 0), 30); },
     At(3, 5, 23, 40), At(3, 5, 23, 30)},
    {"daily after the window", [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(18, 0), 30); },
     At(3, 5, 18, 10), At(3, 5, 18, 0)},
    {"daily on the weekend",
     [](TScheduledJob& j) {
         Daily(j, {wdSaturday, wdSunday}, Time(6, 5), Time(7, 0), 20);
     },
     At(3, 5, 12, 0), At(3, 4, 6, 45)},
    {"weekly",
     [](TScheduledJob& j) {
         j.Frequency = frWeekly, j.WeekDays = {wdMonday, wdThursday}, j.DateTime = Time(8, 0);
     },
     At(3, 5, 9, 0), At(3, 5, 8, 0)},
    {"monthly on a day", [](TScheduledJob& j) { Monthly(j, 15, wdMonday); }, At(3, 10, 12, 0),
     At(2, 15, 10, 0)},
    {"monthly on day 31", [](TScheduledJob& j) { Monthly(j, 31, wdMonday); }, At(4, 2, 0, 0),
     At(3, 31, 10, 0)},
    {"monthly on day 30 in February", [](TScheduledJob& j) { Monthly(j, 30, wdMonday); }, At(2, 1, 0, 0),
     At(1, 30, 10, 0)},
    {"monthly on the last day", [](TScheduledJob& j) { Monthly(j, 0, wdMonday); }, At(3, 1, 0, 0),
     At(2, 28, 10, 0)},
    {"monthly on the last Friday", [](TScheduledJob& j) { Monthly(j, -5, wdFriday); }, At(3, 1, 0, 0),
     At(2, 23, 10, 0)},
    {"monthly on the second Tuesday", [](TScheduledJob& j) { Monthly(j, -2, wdTuesday); }, At(3, 1, 0, 0),
     At(2, 13, 10, 0)},
    {"monthly on the fourth Sunday", [](TScheduledJob& j) { Monthly(j, -4, wdSunday); }, At(3, 1, 0, 0),
     At(2, 25, 10, 0)},
    // Summer time begins on 28 March 2027 at 02:00: the scheduler's clock jumps past 02:30.
    {"once at a time the clock skips",
     [](TScheduledJob& j) { j.Frequency = frOnce, j.DateTime = EncodeDateTime(2027, 3, 28, 2, 30); },
     EncodeDateTime(2027, 3, 28, 1, 0), 0},
};

void ExpectUnitsPassTheCheck(const TSystemdUnits& units) {
    QTemporaryDir dir;
    const QString timer = dir.filePath(QString::fromStdString(units.Name) + ".timer");
    const QString service = dir.filePath(QString::fromStdString(units.Name) + ".service");
    WriteFile(timer.toStdString(), units.Timer);
    WriteFile(service.toStdString(), units.Service);
    int exitCode = -1;
    const QString output = SystemdAnalyze({"verify", timer, service}, &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_EQ(output, "") << units.Service;
}

TEST(SystemdUnits, CalendarNamesTheSchedulersNextRunAndUnitsPassTheCheck) {
    if (!HaveSystemdAnalyze())
        GTEST_SKIP() << "systemd-analyze is not installed";
    const TTimeZone berlin("Europe/Berlin");
    for (const TScheduleCase& c : Expressible) {
        SCOPED_TRACE(c.Name);
        TJobList list;
        TScheduledJob& job = *list.Add();
        job.Active = true;
        job.Title = c.Name;
        job.Command = "/bin/true";
        c.Set(job);
        job.SetLastRun(c.LastRun);
        std::string problem;
        const std::vector<std::string> expressions = CalendarExpressions(job, problem);
        ASSERT_EQ(problem, "");
        EXPECT_EQ(SystemdNextElapse(expressions, c.Now), SchedulersRun(job, c.Now));

        QTemporaryDir dir;
        const TSystemdUnits units = SystemdUnits(job, "velmorcron-pruefung");
        EXPECT_NE(units.Timer, "");
        ExpectUnitsPassTheCheck(units, dir);
    }
}

// What systemd cannot hold gets no timer, which systemd would refuse; the service names the closest
// expression for whoever writes a timer by hand.
TEST(SystemdUnits, ScheduleSystemdCannotExpressGetsNoTimer) {
    const std::vector<std::pair<const char*, std::function<void(TScheduledJob&)>>> cases{
        {"every 2 weeks",
         [](TScheduledJob& j) {
             j.Frequency = frWeekly, j.WeekDays = {wdMonday}, j.DateTime = Time(8, 0), j.Interval = 2;
         }},
        {"every 3 months", [](TScheduledJob& j) { Monthly(j, 15, wdMonday), j.Interval = 3; }},
        {"at start-up", [](TScheduledJob& j) { j.Frequency = frStartUp, j.StartupWaitMinutes = 5; }},
        {"once, already run",
         [](TScheduledJob& j) { j.DateTime = At(3, 5, 14, 0), j.SetLastRun(At(3, 5, 14, 0)); }},
    };
    for (const auto& [name, set] : cases) {
        SCOPED_TRACE(name);
        TJobList list;
        TScheduledJob& job = *list.Add();
        job.Active = true;
        job.Command = "/bin/true";
        set(job);
        const TSystemdUnits units = SystemdUnits(job, "velmorcron-ohne-timer");
        EXPECT_NE(units.Problem, "");
        EXPECT_EQ(units.Timer, "");
        EXPECT_NE(units.Service.find("# Kein Timer: " + units.Problem), std::string::npos) << units.Service;
        if (HaveSystemdAnalyze()) {
            QTemporaryDir dir;
            ExpectUnitsPassTheCheck(units, dir);
        }
    }
}

TEST(SystemdUnits, ServiceStartsTheProgramWithItsWordsInItsFolderAndEndsItOnTime) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Title = "Bericht 100% \"fertig\"";
    job.Command = "/bin/echo";
    job.Parameters = R"(a "b c" 100% $HOME 'd\e' "x\"y")";
    job.Directory = "/srv/ab%c";
    job.MaxTimeOut = 5;
    job.KillProcess = true;
    const TSystemdUnits units = SystemdUnits(job, "velmorcron-bericht");
    for (const char* line :
         {"\nDescription=velmorCron: \"Bericht 100%% \"fertig\"\"\n", "\nWorkingDirectory=/srv/ab%%c\n",
          "\nExecStart=:\"/bin/echo\" \"a\" \"b c\" \"100%%\" \"$HOME\" \"d\\\\e\" \"x\\\"y\"\n",
          "\nRuntimeMaxSec=5min\n"})
        EXPECT_NE(units.Service.find(line), std::string::npos) << line << "\n" << units.Service;
    EXPECT_EQ(units.Service.rfind(std::string(SystemdExportHeader) + "\n", 0), 0u) << units.Service;

    job.KillProcess = false; // the scheduler then lets the program run on; systemd would end it
    EXPECT_EQ(SystemdUnits(job, "velmorcron-bericht").Service.find("RuntimeMaxSec="), std::string::npos);
}

// Characters that systemd reads as something else than the run's program and words: each unit must
// pass systemd's check (which also looks for the program's file), and the user manager must read the
// exact arguments from ExecStart=.
struct TCommandCase : TNamedCase {
    const char* Program; // in the case's folder; "" for a shell at its own path
    const char* Folder;  // the working folder below the case's folder; nullptr for none
    const char* Command; // the job's program as written
    const char* Parameters;
    std::vector<std::string> Words; // what the program must receive after its own path
};

class SystemdCommand : public ::testing::TestWithParam<TCommandCase> {};

TEST_P(SystemdCommand, UserManagerStartsExactlyTheRunsArguments) {
    const TCommandCase& c = GetParam();
    if (!HaveSystemdAnalyze() || !QFile::exists(UserManager))
        GTEST_SKIP() << "systemd is not installed";
    QTemporaryDir base, units;
    const QString folder = c.Folder ? base.path() + "/" + c.Folder : base.path();
    const QString program = folder + "/" + c.Program;
    QDir().mkpath(QFileInfo(program).path());
    WriteFile(program.toStdString(), "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                       QFile::ExeOther);
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Title = c.Name;
    job.Command = c.Command[0] == '/' ? program.toStdString() : c.Command;
    job.Directory = c.Folder ? folder.toStdString() : "";
    job.Parameters = c.Parameters;
    job.Frequency = frStartUp;
    const TSystemdUnits exported = SystemdUnits(job, "velmorcron-befehl");
    ExpectUnitsPassTheCheck(exported, units);
    std::vector<std::string> expected{QDir::cleanPath(program).toStdString()};
    expected.insert(expected.end(), c.Words.begin(), c.Words.end());
    EXPECT_EQ(ManagerArguments(units.path(), "velmorcron-befehl.service"), expected) << exported.Service;
}

INSTANTIATE_TEST_SUITE_P(
    Injection, SystemdCommand,
    ::testing::Values(
        TCommandCase{{"DollarInProgramPath"}, "a$b/prog", nullptr, "/", "x $y", {"x", "$y"}},
        TCommandCase{{"DollarInFolderOfRelativeProgram"}, "prog", "ord$ner", "prog", "", {}},
        TCommandCase{{"DollarsInParameters"},
                     "prog",
                     nullptr,
                     "/",
                     "'$$' '${HOME}' '$HOME' 'a$b'",
                     {"$$", "${HOME}", "$HOME", "a$b"}},
        TCommandCase{{"CarriageReturnInParameter"},
                     "prog",
                     nullptr,
                     "/",
                     "\"a\rExecStartPost=/bin/false\" b",
                     {"a\rExecStartPost=/bin/false", "b"}},
        TCommandCase{{"LineBreakAndTabInParameter"}, "prog", nullptr, "/", "'x\ny\tz' ;", {"x\ny\tz", ";"}},
        TCommandCase{{"FolderEndingInBackslash"}, "../prog", "ord\\", "../prog", "a", {"a"}},
        TCommandCase{{"ProgramWrittenWithAtSign"}, "@/bin/sh", "w", "@/bin/sh", "-c true", {"-c", "true"}},
        TCommandCase{{"ProgramWrittenWithMinus"}, "-/bin/echo", "w", "-/bin/echo", "", {}}),
    TCaseName());

// A name belongs to its title: deleting or adding another job changes no other job's name, and names
// stay within systemd's limit and apart for equal and for long titles that begin alike.
TEST(SystemdUnits, NamesComeFromTheTitlesAndStay) {
    const std::string longTitle(245, 'x');
    const std::vector<std::string> titles{"Sicherung",    "Bericht", "Sicherung",     "Sicherung 2",
                                          "Größe prüfen", "",        longTitle + "a", longTitle + "b"};
    const std::vector<std::string> names = SystemdUnitNames(titles);
    EXPECT_EQ(
        std::vector<std::string>(names.begin(), names.begin() + 6),
        (std::vector<std::string>{"velmorcron-sicherung", "velmorcron-bericht", "velmorcron-sicherung-3",
                                  "velmorcron-sicherung-2", "velmorcron-groesse-pruefen", "velmorcron"}));
    EXPECT_NE(names[6], names[7]);
    for (const std::string& name : names)
        EXPECT_LE(name.size() + std::string(".service").size(), 255u) << name;

    std::vector<std::string> fewer = titles;
    fewer.erase(fewer.begin() + 1);
    std::vector<std::string> expected = names;
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(SystemdUnitNames(fewer), expected);
}

TEST(SystemdUnits, ProgramSystemdCannotFindExactlyGetsNoUnits) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Command = "@/bin/sh"; // without a working folder: relative to wherever velmorCron was started
    TSystemdUnits units = SystemdUnits(job, "velmorcron-x");
    EXPECT_EQ(units.Service, "");
    EXPECT_NE(units.Problem.find("@/bin/sh"), std::string::npos);
    job.Directory = "/srv/a\\"; // systemd refuses a backslash in the program's path
    units = SystemdUnits(job, "velmorcron-x");
    EXPECT_EQ(units.Service, "");
    EXPECT_NE(units.Problem, "");
    job.Command = "/bin/true";
    job.Directory = "/srv/a\nWorkingDirectory=/";
    units = SystemdUnits(job, "velmorcron-x");
    EXPECT_EQ(units.Service, "");
    EXPECT_NE(units.Problem, "");
}

} // namespace
} // namespace vmc::test

namespace vmc::test {
namespace {

// Repetitions become restarts with a start limit that allows just as many, the success codes systemd's;
// the silence warning stays a comment. systemd accepts the service as it is.
TEST(SystemdUnits, FailureHandlingBecomesRestartsAndPassesTheCheck) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    job.Title = "NAS";
    job.Command = "/bin/true";
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays(127);
    job.StartTime = job.EndTime = EncodeTime(2, 0, 0);
    job.Interval = 60;
    job.SuccessExitCodes = "0 3";
    job.RetryCount = 3;
    job.RetryMinutes = 5;
    job.OverdueHours = 26;
    job.PreventSleep = true;
    const TSystemdUnits units = SystemdUnits(job, "velmorcron-nas");
    for (const char* line : {"SuccessExitStatus=3\n", "Restart=on-failure\n", "RestartSec=5min\n",
                             "\n[Unit]\nStartLimitIntervalSec=20min\nStartLimitBurst=4\n",
                             "# Nicht übertragbar: Warnung nach 26 Stunden ohne erfolgreichen Lauf"})
        EXPECT_NE(units.Service.find(line), std::string::npos) << line << "\n" << units.Service;
    EXPECT_EQ(UnexportedText(job),
              "Warnung nach 26 Stunden ohne erfolgreichen Lauf (systemd kennt sie nicht); Ruhezustand "
              "verhindern, solange die Aufgabe läuft (systemd kennt das je Dienst nicht)");
    if (!HaveSystemdAnalyze())
        GTEST_SKIP() << "systemd-analyze is not installed";
    ExpectUnitsPassTheCheck(units);
}

TEST(SystemdUnits, ALowPriorityJobRunsNiceAndIdleAndPassesTheCheck) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    job.Title = "Sicherung";
    job.Command = "/bin/true";
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays(127);
    job.StartTime = job.EndTime = EncodeTime(2, 0, 0);
    job.Interval = 60;
    EXPECT_EQ(SystemdUnits(job, "velmorcron-sicherung").Service.find("Nice="), std::string::npos);
    job.LowPriority = true;
    const TSystemdUnits units = SystemdUnits(job, "velmorcron-sicherung");
    EXPECT_NE(units.Service.find("\nNice=10\nIOSchedulingClass=idle\n"), std::string::npos) << units.Service;
    EXPECT_EQ(UnexportedText(job), "");
    if (!HaveSystemdAnalyze())
        GTEST_SKIP() << "systemd-analyze is not installed";
    ExpectUnitsPassTheCheck(units);
}

} // namespace
} // namespace vmc::test
