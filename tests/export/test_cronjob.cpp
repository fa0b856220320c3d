// Jobs as Kubernetes CronJobs: the cron schedule must name the scheduler's own next runs, what cron
// cannot express must stay suspended with its reason, and every manifest must pass the API's schema
// (the npm package kubernetes-models, installed into tests/export by the set-up script).
#include "case_name.h"
#include "export_schedules.h"
#include "test_files.h"
#include "vmc_calendar.h"
#include "vmc_clock.h"
#include "vmc_cronjob.h"
#include "vmc_datefmt.h"
#include "vmc_nextrun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <utility>

namespace vmc::test {
namespace {

// The values one cron field allows: lists of single values and ranges, or "*".
std::set<int> CronField(const std::string& field, int low, int high) {
    std::set<int> values;
    std::stringstream parts(field);
    for (std::string part; std::getline(parts, part, ',');) {
        if (part == "*") {
            // Only the asterisk uses low and high; numbers in a list or range are taken as they
            // are, without a range check.
            for (int v = low; v <= high; ++v)
                values.insert(v);
            continue;
        }
        // "8-18" is cut at the dash into 8 and 18. A single value such as "15" has no dash, so
        // substr takes the whole part and the range begins and ends at 15. A range that runs
        // backwards adds nothing.
        const size_t dash = part.find('-');
        const int from = std::stoi(part.substr(0, dash));
        const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
        for (int v = from; v <= to; ++v)
            values.insert(v);
    }
    return values;
}

// The first minute after now that the five fields match (day of month and day of week both restricted
// never occur in the export), as "yyyy-mm-dd hh:nn:ss".
std::string CronNext(const std::string& expression, TDateTime now) {
    // The fields are split at blanks. If the expression has fewer than five, the rest stay empty,
    // allow no value at all, and the search ends in "nie".
    std::stringstream fields(expression);
    std::string f[5];
    for (std::string& field : f)
        fields >> field;
    const auto minutes = CronField(f[0], 0, 59), hours = CronField(f[1], 0, 23),
               days = CronField(f[2], 1, 31), months = CronField(f[3], 1, 12),
               weekDays = CronField(f[4], 0, 6);
    // Dividing drops the seconds and the added one makes the search start strictly after now. At
    // 08:00:30 the first minute tried is 08:01, so a run at 08:00 counts as past; at exactly
    // 08:00:00 it is 08:01 too, since the run due now is not the next one.
    int64_t t = ToMSecs(now) / 60000 + 1;
    // The search goes on for 400 days, minute by minute. That is more than a year, so a schedule
    // with one fixed date a year is still found, and an expression that matches nothing cannot
    // loop for ever.
    for (int step = 0; step < 400 * 1440; ++step, ++t) {
        const TDateTime moment = FromMSecs(t * 60000);
        const TDateTimeParts p = DecodeDateTime(moment);
        // Moves the scheduler's weekday, counted from Monday as 0, to cron's, counted from Sunday
        // as 0: Monday 0 becomes 1, and Sunday 6 becomes 7 and wraps to 0.
        const int weekDay = (static_cast<int>(WeekDayOfDate(moment)) + 1) % 7;
        // All five fields must match. That agrees with cron as long as one of the two day fields
        // is "*", which allows each of its values; cron itself joins two restricted day fields
        // with "or".
        if (minutes.count(p.Time.Minute) && hours.count(p.Time.Hour) && days.count(p.Date.Day) &&
            months.count(p.Date.Month) && weekDays.count(weekDay))
            return FormatDateTime("yyyy-mm-dd hh:nn:ss", moment);
    }
    // Not a time, so the comparison with the scheduler's formatted next run fails visibly.
    return "nie";
}

// The time goes into DateTime without a date; a weekly job has no StartTime and EndTime here,
// unlike a daily one. The interval counts weeks, and any other than 1 belongs among the
// inexpressible cases.
void Weekly(TScheduledJob& job, TWeekDays days, TDateTime time, uint16_t interval) {
    job.Frequency = frWeekly;
    job.WeekDays = days;
    job.DateTime = time;
    job.Interval = interval;
}

// The sign of day chooses the kind of schedule: 15 ends up in cron's day field and weekDay is
// ignored, 0 stands for the month's last day, and -2 with wdTuesday for the second Tuesday, where
// the expression carries the weekday instead.
void Monthly(TScheduledJob& job, int32_t day, TWeekDay weekDay, uint16_t interval = 1) {
    job.Frequency = frMonthly;
    job.Day = day;
    job.WeekDay = weekDay;
    // The fixed time is the "0 10" at the start of the monthly expressions. A case that needs
    // another time sets DateTime again after this call.
    job.DateTime = Time(10, 0);
    job.Interval = interval;
}

const TWeekDays Workdays{wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday};

// One row gives the job's schedule, the moment to look from and the last run, and the expression
// that must come out. The expression is compared as text, so the choice between a range and a list
// matters as well: "1-5", but "0,6".
struct TCronCase : TNamedCase {
    std::function<void(TScheduledJob&)> Set;
    TDateTime Now;
    TDateTime LastRun;
    const char* Expression;
};

// 5 March 2007 is a Monday; each last run lies on the schedule's grid.
const std::vector<TCronCase> Expressible{
    {{"DailyHourlyBeforeTheWindow"},
     [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(18, 0), 60); },
     At(3, 5, 7, 30),
     At(3, 2, 18, 0),
     "0 8-18 * * 1-5"},
    {{"DailyHourlyAtTheWindowsEnd"},
     [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(18, 0), 60); },
     At(3, 5, 17, 30),
     At(3, 5, 17, 0),
     "0 8-18 * * 1-5"},
    {{"DailyEvery15Minutes"},
     [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(17, 45), 15); },
     At(3, 5, 9, 20),
     At(3, 5, 9, 15),
     "0,15,30,45 8-17 * * 1-5"},
    // A slot a whole minute past the window's end lies outside it, however exactly the run before began.
    {{"DailySlotAMinuteAfterTheWindow"},
     [](TScheduledJob& j) { Daily(j, {wdMonday}, Time(8, 0), Time(8, 59), 60); },
     At(3, 5, 8, 30),
     At(3, 5, 8, 0),
     "0 8 * * 1"},
    {{"DailyWindowOfAMomentEveryMinute"},
     [](TScheduledJob& j) { Daily(j, {wdMonday}, Time(8, 0), Time(8, 0), 1); },
     At(3, 5, 8, 0) + 30.0 / 86400,
     At(3, 5, 8, 0),
     "0 8 * * 1"},
    // Once per window, each day's window begins at its start, also after a late start the day before.
    {{"DailyOnceAWindowAfterALateStart"},
     [](TScheduledJob& j) { Daily(j, TWeekDays(127), Time(2, 0), Time(4, 0), 1440); },
     At(3, 6, 1, 0),
     At(3, 5, 2, 30),
     "0 2 * * *"},
    {{"DailyOnTheWeekend"},
     [](TScheduledJob& j) {
         // From 06:05 every 20 minutes gives 06:05, 06:25 and 06:45; the next slot, 07:05, lies
         // past the window's end at 07:00, so hour 7 does not appear.
         Daily(j, {wdSaturday, wdSunday}, Time(6, 5), Time(7, 0), 20);
     },
     At(3, 5, 12, 0),
     At(3, 4, 6, 45),
     "5,25,45 6 * * 0,6"},
    {{"WeeklyMondayAndThursday"},
     [](TScheduledJob& j) {
         // At 09:00 on Monday the 5th that day's run is over, so both sides must name Thursday the
         // 8th at 08:00.
         Weekly(j, {wdMonday, wdThursday}, Time(8, 0), 1);
     },
     At(3, 5, 9, 0),
     At(3, 5, 8, 0),
     "0 8 * * 1,4"},
    {{"WeeklyOnSunday"},
     [](TScheduledJob& j) { Weekly(j, {wdSunday}, Time(23, 30), 1); },
     At(3, 5, 9, 0),
     At(3, 4, 23, 30),
     "30 23 * * 0"},
    {{"MonthlyOnTheFifteenth"},
     [](TScheduledJob& j) { Monthly(j, 15, wdMonday); },
     At(3, 10, 12, 0),
     At(2, 15, 10, 0),
     "0 10 15 * *"},
    {{"MonthlyOnTheFirst"},
     [](TScheduledJob& j) { Monthly(j, 1, wdMonday); },
     At(3, 10, 12, 0),
     At(3, 1, 10, 0),
     "0 10 1 * *"},
};

class CronSchedules : public ::testing::TestWithParam<TCronCase> {};

// The expression is checked twice: as text against the table, and by its meaning, by working out
// its next match with CronNext and comparing that with NextRunTime. A wrong expectation in the
// table therefore does not pass just because the export agrees with it.
TEST_P(CronSchedules, NameTheSchedulersNextRun) {
    const TCronCase& c = GetParam();
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    c.Set(job);
    job.SetLastRun(c.LastRun);
    const TCronSchedule schedule = CronSchedule(job);
    EXPECT_EQ(schedule.Problem, "");
    EXPECT_EQ(schedule.Expression, c.Expression);
    // Both moments are compared as text down to the second, so a scheduler run that is off the
    // full minute shows up as a difference.
    EXPECT_EQ(CronNext(schedule.Expression, c.Now),
              FormatDateTime("yyyy-mm-dd hh:nn:ss", NextRunTime(job, c.Now)));
}

INSTANTIATE_TEST_SUITE_P(Expressible, CronSchedules, ::testing::ValuesIn(Expressible), TCaseName());

// There is no moment and no last run here, because the closest form does not name the scheduler's
// next run and so is not compared with it.
struct TInexpressibleCase : TNamedCase {
    std::function<void(TScheduledJob&)> Set;
    const char* Expression; // the closest form
};

// Cron combines each minute with each hour. For 08:00 to 18:00 every 15 minutes, "8-18" would add
// 18:15, 18:30 and 18:45, so the closest form stops at hour 17 and loses the run at 18:00. Every 7
// minutes the slots drift, from 08:56 to 09:03, so only the first hour's minutes are kept. Cron
// also has no seconds and no count of weeks or months since the last run.
const std::vector<TInexpressibleCase> Inexpressible{
    {{"WindowWithADifferentLastHour"},
     [](TScheduledJob& j) { Daily(j, Workdays, Time(8, 0), Time(18, 0), 15); },
     "0,15,30,45 8-17 * * 1-5"},
    {{"WindowEvery7Minutes"},
     [](TScheduledJob& j) { Daily(j, {wdMonday}, Time(8, 0), Time(10, 0), 7); },
     "0,7,14,21,28,35,42,49,56 8 * * 1"},
    {{"WindowStartingOnASecond"},
     [](TScheduledJob& j) { Daily(j, {wdMonday}, EncodeTime(8, 0, 30, 0), Time(9, 0), 60); },
     "0 8,9 * * 1"},
    {{"WindowEndingBeforeItStarts"},
     [](TScheduledJob& j) { Daily(j, {wdMonday}, Time(18, 0), Time(8, 0), 60); },
     "0 18 * * 1"},
    {{"Every2Weeks"}, [](TScheduledJob& j) { Weekly(j, {wdMonday}, Time(8, 0), 2); }, "0 8 * * 1"},
    {{"Every3Months"}, [](TScheduledJob& j) { Monthly(j, 15, wdMonday, 3); }, "0 10 15 * *"},
    {{"LastDayOfTheMonth"}, [](TScheduledJob& j) { Monthly(j, 0, wdMonday); }, "0 10 28 * *"},
    {{"Day30"}, [](TScheduledJob& j) { Monthly(j, 30, wdMonday); }, "0 10 30 * *"},
    {{"SecondTuesday"}, [](TScheduledJob& j) { Monthly(j, -2, wdTuesday); }, "0 10 * * 2"},
    {{"AtStartUp"}, [](TScheduledJob& j) { j.Frequency = frStartUp; }, "0 0 1 1 *"},
    {{"Once"}, [](TScheduledJob& j) { j.Frequency = frOnce, j.DateTime = At(3, 5, 14, 0); }, "0 14 5 3 *"},
};

class CronInexpressible : public ::testing::TestWithParam<TInexpressibleCase> {};

// Kubernetes would run the closest form on its own; suspended, it runs nothing the job would not.
TEST_P(CronInexpressible, KeepsTheClosestFormSuspendedWithItsReason) {
    const TInexpressibleCase& c = GetParam();
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    job.Command = "/bin/true";
    c.Set(job);
    // The braces hold the image, the namespace and the time zone, in this order.
    const TCronJobManifest manifest = CronJobManifest(job, "velmorcron-x", {"busybox", "", "Europe/Berlin"});
    EXPECT_NE(manifest.Problem, "");
    // The line break and the two blanks in front tie the match to a key directly under spec, so
    // the same word deeper in the manifest or inside a text does not count.
    EXPECT_NE(manifest.Text.find("\n  schedule: \"" + std::string(c.Expression) + "\"\n"), std::string::npos)
        << manifest.Text;
    EXPECT_NE(manifest.Text.find("\n  suspend: true\n"), std::string::npos);
    // The comment is compared with the manifest's own Problem, so the reasons can be reworded
    // without changing this test.
    EXPECT_NE(manifest.Text.find("# Nicht übertragbar: " + manifest.Problem), std::string::npos)
        << manifest.Text;
}

INSTANTIATE_TEST_SUITE_P(Inexpressible, CronInexpressible, ::testing::ValuesIn(Inexpressible), TCaseName());

// The manifests as the API's schema reads them, as JSON by file name; empty when the check fails.
std::map<std::string, QJsonObject> ValidatedManifests(const QStringList& files) {
    QProcess node;
    // Error messages of the script land in the same output and so appear in the failure text
    // below; the loop skips them because they do not begin with "ok".
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start("node", QStringList{VMC_EXPORT_CHECKS "/validate_cronjobs.mjs"} + files);
    EXPECT_TRUE(node.waitForFinished(60000));
    const QString output = QString::fromUtf8(node.readAll());
    EXPECT_EQ(node.exitCode(), 0) << output.toStdString();
    std::map<std::string, QJsonObject> manifests;
    // A line reads "ok", the file's path and the JSON, separated by single blanks. The path must
    // not contain a blank, whereas the JSON may: section takes everything from the third part on.
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(' ');
        if (parts.size() >= 3 && parts[0] == "ok")
            manifests[QFileInfo(parts[1]).fileName().toStdString()] =
                QJsonDocument::fromJson(line.section(' ', 2).toUtf8()).object();
    }
    return manifests;
}

// Both the node program and the installed package are needed. Without them the schema test is
// skipped instead of failing.
bool HaveSchemaCheck() {
    return !QStandardPaths::findExecutable("node").isEmpty() &&
           QDir(VMC_EXPORT_CHECKS "/node_modules/kubernetes-models").exists();
}

TEST(CronJobManifest, EveryManifestPassesTheSchemaAndCarriesTheJobExactly) {
    if (!HaveSchemaCheck())
        GTEST_SKIP() << "node or kubernetes-models (scripts/setup.sh) is missing";
    TJobList list;
    std::vector<std::string> titles;
    for (const auto* table : {&Expressible}) // every schedule, then the jobs with special commands
        for (const TCronCase& c : *table) {
            TScheduledJob& job = *list.Add();
            job.Title = c.Name;
            c.Set(job);
        }
    for (const TInexpressibleCase& c : Inexpressible) {
        TScheduledJob& job = *list.Add();
        job.Title = c.Name;
        c.Set(job);
    }
    TScheduledJob& special = *list.Add();
    // Quotes, umlauts, a line break, a colon and braces all have to survive the YAML and come back
    // unchanged in the annotation. The title cannot serve as a Kubernetes name as it stands, so
    // the name has to be made from it.
    special.Title = std::string(245, 'x') + " \"Süße\"\r\n: {a}";
    // A relative command is resolved against Directory, giving "/srv/daten $HOME/bin/sichern"
    // below; the "$HOME" in it is plain text and is not replaced.
    special.Command = "bin/sichern";
    special.Directory = "/srv/daten $HOME";
    // The words are split by shell-like quoting: "a b" stays one argument, the single quotes keep
    // the double quote in c"d, the backslash keeps the blank in "e f", and "" remains as an empty
    // argument. The last word holds a real line break, since this is a raw string.
    special.Parameters = R"(--ziel "a b" 'c"d' e\ f "" $HOME '#x' "z
y")";
    special.MaxTimeOut = 5;
    special.KillProcess = true;
    special.FireAndForget = true;
    special.RetrieveMissedRun = true;
    Daily(special, Workdays, Time(8, 0), Time(17, 45), 15);
    for (int i = 0; i < list.Count(); ++i)
        titles.push_back(list.Items(i)->Title);
    // This title has no job of its own, so names gets one entry more than the list. The last two
    // entries come from equal titles and must still differ, or one CronJob would overwrite the
    // other.
    titles.push_back(special.Title); // an equal title later in the list
    const std::vector<std::string> names = CronJobNames(titles);
    EXPECT_NE(names[names.size() - 1], names[names.size() - 2]);

    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < list.Count(); ++i) {
        const TCronJobManifest manifest =
            CronJobManifest(*list.Items(i), names[static_cast<size_t>(i)],
                            {"registry.example/werkzeug:1", "team-a", "Europe/Berlin"});
        ASSERT_NE(manifest.Text, "") << manifest.Problem;
        // The file is named after manifest.Name, while the lookups below use the names passed in,
        // so they also prove that the manifest keeps its given name.
        files << dir.filePath(QString::fromStdString(manifest.Name) + ".yaml");
        WriteFile(files.last().toStdString(), manifest.Text);
    }
    const std::map<std::string, QJsonObject> manifests = ValidatedManifests(files);
    // The map is keyed by file name, so this fails when the script reports too few files and also
    // when two jobs share a name. It must hold before the calls of at(), which throw on a missing
    // key.
    ASSERT_EQ(manifests.size(), static_cast<size_t>(files.size()));

    // The special job was added last, so its name is at Count() - 1, not at the end of names.
    const QJsonObject cronJob = manifests.at(names[static_cast<size_t>(list.Count() - 1)] + ".yaml");
    const QJsonObject cronBody = cronJob["spec"].toObject();
    const QJsonObject jobBody = cronBody["jobTemplate"].toObject()["spec"].toObject();
    const QJsonObject container =
        jobBody["template"].toObject()["spec"].toObject()["containers"].toArray()[0].toObject();
    EXPECT_EQ(
        cronJob["metadata"].toObject()["annotations"].toObject()["velmorcron/title"].toString().toStdString(),
        special.Title);
    EXPECT_EQ(
        cronJob["metadata"].toObject()["annotations"].toObject()["velmorcron/id"].toString().toStdString(),
        special.Id())
        << "the job's lasting id goes with it";
    EXPECT_EQ(cronJob["metadata"].toObject()["namespace"].toString(), "team-a");
    EXPECT_EQ(container["command"].toArray(), QJsonArray({"/srv/daten $HOME/bin/sichern"}));
    EXPECT_EQ(container["args"].toArray(),
              QJsonArray({"--ziel", "a b", "c\"d", "e f", "", "$HOME", "#x", "z\ny"}));
    EXPECT_EQ(container["workingDir"].toString(), "/srv/daten $HOME");
    EXPECT_EQ(container["image"].toString(), "registry.example/werkzeug:1");
    EXPECT_EQ(cronBody["timeZone"].toString(), "Europe/Berlin");
    EXPECT_EQ(cronBody["concurrencyPolicy"].toString(), "Allow") << "a run that is not waited for";
    EXPECT_EQ(cronBody["startingDeadlineSeconds"].toInt(), 15 * 60) << "catching up until the next slot";
    // MaxTimeOut counts minutes and Kubernetes seconds: 5 becomes 300.
    EXPECT_EQ(jobBody["activeDeadlineSeconds"].toInt(), 5 * 60);
    EXPECT_EQ(jobBody["backoffLimit"].toInt(), 0) << "Kubernetes would otherwise retry six times";
    // The first job does not set FireAndForget, so a new run must not start beside one still
    // going.
    EXPECT_EQ(manifests.at(names[0] + ".yaml")["spec"].toObject()["concurrencyPolicy"].toString(), "Forbid");
}

// How long Kubernetes may still start a missed run: a one-time job stays due until it has run, so it
// gets no deadline; a job that runs once a window catches up until the next selected day's window.
TEST(CronJobManifest, StartingDeadlineKeepsWhatTheSchedulerMakesUp) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    job.Command = "/bin/true";
    // The job is captured by reference, so each call writes a new manifest from the settings made
    // just before it.
    const auto deadline = [&] {
        const std::string text = CronJobManifest(job, "velmorcron-x", {"busybox", "", "Europe/Berlin"}).Text;
        const size_t at = text.find("\n  startingDeadlineSeconds: ");
        // The text searched for is 28 characters long with its line break, so the number starts at
        // + 28. Searching from at + 1 skips that leading break and finds the one that ends the
        // line.
        return at == std::string::npos ? std::string("keine")
                                       : text.substr(at + 28, text.find('\n', at + 1) - at - 28);
    };
    job.Frequency = frOnce;
    job.DateTime = At(3, 5, 14, 0);
    EXPECT_EQ(deadline(), "keine");
    job.RetrieveMissedRun = true;
    Daily(job, TWeekDays(127), Time(2, 0), Time(4, 0), 1440);
    EXPECT_EQ(deadline(), "86400");
    job.WeekDays = {wdMonday, wdFriday};
    // The two gaps are four days from Monday to Friday and three from Friday to Monday. The one
    // deadline a CronJob has must cover the longer, 345600 seconds.
    EXPECT_EQ(deadline(), std::to_string(4 * 86400)) << "from Monday to Friday";
    Daily(job, Workdays, Time(8, 0), Time(18, 0), 60);
    // Within a window the next slot counts, 60 minutes on, and not the longer gap overnight.
    EXPECT_EQ(deadline(), "3600");
    job.RetrieveMissedRun = false;
    // Without catching up a short deadline of one minute remains; leaving the key out would mean
    // no limit at all, as for the one-time job.
    EXPECT_EQ(deadline(), "60");
}

struct TRepeatedHourCase : TNamedCase {
    std::function<void(TScheduledJob&)> Set;
    const char* TimeZone;
    const char* Warning; // "" for none
};

// Only runs from 02:00 up to but not including 03:00 are repeated. The window from 01:00 to 02:59
// has slots at 01:00, 01:30, 02:00 and 02:30, and the warning names the last two. The change falls
// on a Sunday, so a Monday job never meets it.
const std::vector<TRepeatedHourCase> RepeatedHour{
    {{"SundayNight"},
     [](TScheduledJob& j) { Weekly(j, {wdSunday}, Time(2, 30), 1); },
     "Europe/Berlin",
     "beim Ende der Sommerzeit (zuerst am 31.10.2027) kommt die Zeit von 02:00 bis 03:00 zweimal: cron "
     "startet den Lauf um 02:30 dann zweimal, velmorCron einmal"},
    {{"WindowOverTheNight"},
     [](TScheduledJob& j) { Daily(j, TWeekDays(127), Time(1, 0), Time(2, 59), 30); },
     "Europe/Berlin",
     "beim Ende der Sommerzeit (zuerst am 31.10.2027) kommt die Zeit von 02:00 bis 03:00 zweimal: cron "
     "startet die Läufe um 02:00, 02:30 dann zweimal, velmorCron einmal"},
    // Summer time ends on the last Sunday of October, the 28th first in 2029.
    {{"OnTheTwentyEighth"},
     [](TScheduledJob& j) { Monthly(j, 28, wdMonday), j.DateTime = Time(2, 15); },
     "Europe/Berlin",
     "beim Ende der Sommerzeit (zuerst am 28.10.2029) kommt die Zeit von 02:00 bis 03:00 zweimal: cron "
     "startet den Lauf um 02:15 dann zweimal, velmorCron einmal"},
    {{"MondayNightNeverMeetsIt"},
     [](TScheduledJob& j) { Weekly(j, {wdMonday}, Time(2, 30), 1); },
     "Europe/Berlin",
     ""},
    {{"AfterTheRepeatedHour"},
     [](TScheduledJob& j) { Weekly(j, {wdSunday}, Time(3, 0), 1); },
     "Europe/Berlin",
     ""},
    {{"WithoutSummerTime"}, [](TScheduledJob& j) { Weekly(j, {wdSunday}, Time(2, 30), 1); }, "UTC", ""},
};

class CronRepeatedHour : public ::testing::TestWithParam<TRepeatedHourCase> {};

// Kubernetes runs a CronJob twice in the hour that comes twice when summer time ends, the scheduler
// once: the manifest says so in a comment, and the export warns, without suspending the CronJob.
TEST_P(CronRepeatedHour, IsNamedInTheManifest) {
    const TRepeatedHourCase& c = GetParam();
    // The warning names the first affected date after the clock's time, so the clock is fixed to
    // keep the dates in the table valid.
    TManualClock clock(EncodeDateTime(2027, 1, 4, 12, 0));
    TClockOverride useClock(clock);
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    job.Command = "/bin/true";
    c.Set(job);
    const TCronJobManifest manifest = CronJobManifest(job, "velmorcron-x", {"busybox", "", c.TimeZone});
    EXPECT_EQ(manifest.Warning, c.Warning);
    EXPECT_EQ(manifest.Problem, "");
    EXPECT_EQ(manifest.Text.find("suspend"), std::string::npos);
    const bool commented =
        manifest.Text.find("\n# Anders als in velmorCron: " + manifest.Warning + ".\n") != std::string::npos;
    // Checked both ways: a warning must stand in the manifest as a comment line of its own, and
    // without one that line must be absent.
    EXPECT_EQ(commented, *c.Warning != '\0') << manifest.Text;
}

INSTANTIATE_TEST_SUITE_P(SummerTime, CronRepeatedHour, ::testing::ValuesIn(RepeatedHour), TCaseName());

// Kubernetes' own default would retry a failed run six times; a job gets just the repetitions it asks for.
TEST(CronJobManifest, BackoffLimitIsTheJobsRepetitions) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    // A count within the limit is passed on unchanged, while 99 is cut to 10. Zero has to stay an
    // explicit 0.
    const struct : TNamedCase {
        int Asked, Limit;
    } cases[] = {{"None", 0, 0}, {"Three", 3, 3}, {"AboveTheMost", 99, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        job.RetryCount = c.Asked;
        EXPECT_EQ(BackoffLimit(job), c.Limit) << c.Asked;
    }
}

} // namespace
} // namespace vmc::test
