// Jobs translated into systemd units: where systemd-analyze is installed, every kind of schedule it can
// express must name the same next run as the scheduler's own rule, and the units must pass its check.
#include "test_files.h"
#include "vmc_datefmt.h"
#include "vmc_nextrun.h"
#include "vmc_systemdretry.h"
#include "vmc_systemdunits.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vmc::test {
namespace {

// Turns sample jobs into systemd timer and service texts and checks them in two ways. Expressible
// schedules go through CalendarExpressions to systemd-analyze, whose next elapse must equal
// NextRunTime for the same moment; the unit files are then written to a temporary folder and
// verified. The other tests search the generated text for exact lines, so they need no systemd,
// except that the last one also verifies its units where the tool exists. A job's schedule is set
// before its last run, and both before the units are generated.
bool HaveSystemdAnalyze() {
    return !QStandardPaths::findExecutable("systemd-analyze").isEmpty();
}

QString SystemdAnalyze(const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    // Diagnostics written to stderr land in the returned text too, which lets callers demand an
    // empty output and not just exit code 0.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("systemd-analyze", arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAll());
}

// The earliest "Next elapse" of all expressions, as "yyyy-mm-dd hh:nn:ss".
std::string SystemdNextElapse(const std::vector<std::string>& expressions, TDateTime base) {
    // The base time replaces the real clock, so the answer depends only on the case's own moment
    // in 2007.
    QStringList arguments{
        "calendar", "--base-time=" + QString::fromStdString(FormatDateTime("yyyy-mm-dd hh:nn:ss", base))};
    for (const std::string& e : expressions)
        arguments << QString::fromStdString(e);
    const QString output = SystemdAnalyze(arguments);
    std::string earliest;
    for (const QString& line : output.split('\n')) {
        // The tool aligns its labels with blanks; simplified() reduces each run of them to one.
        // "Next elapse: Mon 2007-03-05 14:00:00 CET" then has the date as word 3 and the time as
        // word 4.
        const QStringList words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0] == "Next" && words[1] == "elapse:") {
            const std::string moment = QString(words[3] + u' ' + words[4]).toStdString();
            // The texts have a fixed width with the year first, so comparing them as strings
            // orders them by time. One job can need several expressions, and its timer fires at
            // the earliest of them.
            if (earliest.empty() || moment < earliest)
                earliest = moment;
        }
    }
    EXPECT_FALSE(earliest.empty()) << output.toStdString();
    return earliest;
}

// One row of the table: Set fills in the schedule, LastRun is applied after it, and Now is the
// moment from which both systemd and the scheduler look for the next run.
struct TScheduleCase {
    const char* Name;
    std::function<void(TScheduledJob&)> Set;
    TDateTime Now;
    TDateTime LastRun;
};

TDateTime At(int month, int day, int hour, int minute) {
    return EncodeDateTime(2007, month, day, hour, minute);
}

TDateTime Time(int hour, int minute) {
    return EncodeTime(hour, minute, 0, 0);
}

void Daily(TScheduledJob& job, TWeekDays days, TDateTime start, TDateTime end, uint16_t interval) {
    job.Frequency = frDaily;
    job.WeekDays = days;
    job.StartTime = start;
    job.EndTime = end;
    job.Interval = interval;
}

// In these tests a positive day is a day of the month and 0 the last day; there weekDay plays no
// part. Negative values pick an occurrence of weekDay: -2 the second, -4 the fourth, -5 the last.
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
    {"daily after the window", [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(18, 0), 30); },
     At(3, 5, 18, 10), At(3, 5, 18, 0)},
    {"daily on the weekend",
     [](TScheduledJob& j) {
         // The slots are 06:05, 06:25 and 06:45; the next step, 07:05, lies past the window. From
         // Monday noon the next run is therefore Saturday 10 March at 06:05.
         Daily(j, {wdSaturday, wdSunday}, Time(6, 5), Time(7, 0), 20);
     },
     At(3, 5, 12, 0), At(3, 4, 6, 45)},
    {"weekly",
     [](TScheduledJob& j) {
         // Monday's run at 08:00 is already done at 09:00, so the next one must be Thursday 8
         // March, not Monday a week later.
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
};

TEST(SystemdUnits, CalendarNamesTheSchedulersNextRunAndUnitsPassTheCheck) {
    if (!HaveSystemdAnalyze())
        GTEST_SKIP() << "systemd-analyze is not installed";
    for (const TScheduleCase& c : Expressible) {
        SCOPED_TRACE(c.Name);
        TJobList list;
        TScheduledJob& job = *list.Add();
        job.Active = true;
        job.Title = c.Name;
        // The check also complains about a program that does not exist, so the command has to be a
        // real one.
        job.Command = "/bin/true";
        c.Set(job);
        job.SetLastRun(c.LastRun);
        std::string problem;
        const std::vector<std::string> expressions = CalendarExpressions(job, problem);
        // A reported problem would mean the schedule was not fully translated, and comparing its
        // next run would then say nothing.
        ASSERT_EQ(problem, "");
        EXPECT_EQ(SystemdNextElapse(expressions, c.Now),
                  FormatDateTime("yyyy-mm-dd hh:nn:ss", NextRunTime(job, c.Now)));

        QTemporaryDir dir;
        const TSystemdUnits units = SystemdUnits(job, 1);
        // The files must bear the unit's own name: systemd takes the unit name from the file name,
        // and a timer without Unit= starts the service of the same name.
        const QString timer = dir.filePath(QString::fromStdString(units.Name) + ".timer");
        const QString service = dir.filePath(QString::fromStdString(units.Name) + ".service");
        WriteFile(timer.toStdString(), units.Timer);
        WriteFile(service.toStdString(), units.Service);
        int exitCode = -1;
        const QString output = SystemdAnalyze({"verify", timer, service}, &exitCode);
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        // The tool can print a warning and still exit with 0, so silence is demanded as well.
        EXPECT_EQ(output, "") << units.Timer;
    }
}

// What systemd cannot hold is kept as a comment, so the timer starts nothing the job would not.
TEST(SystemdUnits, ScheduleSystemdCannotExpressIsCommentedOutAndReported) {
    // The last case sets no Frequency and so relies on the one a new job has. Its moment equals
    // its last run, which leaves nothing to schedule.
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
        const TSystemdUnits units = SystemdUnits(job, 3);
        EXPECT_NE(units.Problem, "");
        // The leading line break limits the search to an active setting; the same setting behind a
        // comment sign does not match.
        EXPECT_EQ(units.Timer.find("\nOnCalendar="), std::string::npos) << units.Timer;
        EXPECT_NE(units.Timer.find("# Nicht übertragbar: " + units.Problem), std::string::npos)
            << units.Timer;
    }
}

TEST(SystemdUnits, ServiceStartsTheProgramWithItsWordsInItsFolderAndEndsItOnTime) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Title = "Bericht 100% \"fertig\"";
    job.Command = "/bin/echo";
    // Each word tests one rule of splitting or escaping: quotes group "b c", single quotes keep
    // the backslash in d\e, and \" inside double quotes yields a plain quote. In the unit, % and $
    // must be doubled, as systemd would otherwise expand them as a specifier or a variable.
    job.Parameters = R"(a "b c" 100% $HOME 'd\e' "x\"y")";
    job.Directory = "/srv/ab%c";
    job.MaxTimeOut = 5;
    job.KillProcess = true;
    const TSystemdUnits units = SystemdUnits(job, 12);
    // The name carries the number passed in and the title in lower case, with blanks, the percent
    // sign and quotes reduced to single hyphens.
    EXPECT_EQ(units.Name, "velmorcron-12-bericht-100-fertig");
    // The line breaks around each text make it match a whole line, so extra words before or after
    // the expected value fail the test.
    for (const char* line :
         {"\nDescription=velmorCron: Bericht 100%% \"fertig\"\n", "\nWorkingDirectory=/srv/ab%%c\n",
          "\nExecStart=\"/bin/echo\" \"a\" \"b c\" \"100%%\" \"$$HOME\" \"d\\\\e\" \"x\\\"y\"\n",
          "\nRuntimeMaxSec=5min\n"})
        EXPECT_NE(units.Service.find(line), std::string::npos) << line << "\n" << units.Service;

    job.KillProcess = false; // the scheduler then lets the program run on; systemd would end it
    EXPECT_EQ(SystemdUnits(job, 12).Service.find("RuntimeMaxSec="), std::string::npos);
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
    // With equal start and end the window holds a single slot, 02:00, whatever the interval.
    job.StartTime = job.EndTime = EncodeTime(2, 0, 0);
    job.Interval = 60;
    // Only the 3 appears in the unit, because systemd counts exit code 0 as success anyway.
    job.SuccessExitCodes = "0 3";
    job.RetryCount = 3;
    job.RetryMinutes = 5;
    job.OverdueHours = 26;
    const TSystemdUnits units = SystemdUnits(job, 1);
    // The burst of 4 is the first start plus three repetitions. These are 5 minutes apart and so
    // span 15 minutes of waiting, within the 20-minute interval; were the interval shorter than
    // the span, the count would start afresh and the restarts would not stop. The limits are
    // expected directly below a [Unit] heading, the section in which systemd reads them.
    for (const char* line : {"SuccessExitStatus=3\n", "Restart=on-failure\n", "RestartSec=5min\n",
                             "\n[Unit]\nStartLimitIntervalSec=20min\nStartLimitBurst=4\n",
                             "# Nicht übertragbar: Warnung nach 26 Stunden ohne erfolgreichen Lauf"})
        EXPECT_NE(units.Service.find(line), std::string::npos) << line << "\n" << units.Service;
    EXPECT_EQ(UnexportedText(job),
              "Warnung nach 26 Stunden ohne erfolgreichen Lauf (systemd kennt sie nicht)");
    // Skipping only here lets the text checks above run on machines without systemd too.
    if (!HaveSystemdAnalyze())
        GTEST_SKIP() << "systemd-analyze is not installed";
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

} // namespace
} // namespace vmc::test
