// The crontab import line by line: what becomes a job and with which command, what is refused and why,
// the settings of the file, the user field of the system's crontabs, and lines already present.
#include "case_name.h"
#include "vmc_clock.h"
#include "vmc_crontab.h"
#include "vmc_nextrun.h"

#include <gtest/gtest.h>

namespace vmc::test {
namespace {

// A Monday, between two quarter hours and a few days into the year, so the last moment at which
// cron would have run a line differs from the import moment and can be checked exactly.
const TDateTime ImportMoment = EncodeDateTime(2027, 1, 4, 10, 7, 30);

TCrontabSource UserSource() {
    TCrontabSource source;
    source.UserName = "anna";
    source.Home = "/home/anna";
    return source;
}

// Imports at the fixed moment, as anna's own crontab unless a source is given. Jobs stay in the
// storage passed in, so a second call on the same storage meets those of the first.
TCrontabImport Import(TJobStorage& storage, const std::string& text,
                      const TCrontabSource& source = UserSource(), bool dryRun = false) {
    return ImportCrontab(storage, text, source, ImportMoment, dryRun);
}

struct TRefusedCase : TNamedCase {
    const char* Line;
    // A part of the expected detail, searched for within it, so a case need not repeat the full
    // wording.
    const char* Reason;
};

class CrontabRefused : public ::testing::TestWithParam<TRefusedCase> {};

// A refused line still leaves an outcome, but no job. The text shown to the user must carry both
// the reason and the line as it was written.
TEST_P(CrontabRefused, LineIsNamedWithItsReasonAndMakesNoJob) {
    TJobStorage storage;
    const TCrontabImport import = Import(storage, GetParam().Line);
    EXPECT_EQ(storage.JobList().Count(), 0);
    ASSERT_EQ(import.Lines.size(), 1u);
    const TCrontabLine& line = import.Lines.front();
    EXPECT_EQ(line.Outcome, coRefused);
    EXPECT_NE(line.Detail.find(GetParam().Reason), std::string::npos) << line.Detail;
    EXPECT_EQ(CrontabLineText(line), "Zeile 1: nicht übernommen, " + line.Detail + ": " + GetParam().Line);
}

const TRefusedCase RefusedLines[] = {
    {"BothDayFieldsRestricted", "30 4 1,15 * 5 echo a",
     "Tag des Monats und Wochentag sind beide eingeschränkt"},
    {"StepAcrossMidnight", "0 */7 * * * echo a", "geht nicht in dem Tag auf"},
    {"TwoTimesWhoseGapCrossesMidnightIntoTheWindow", "0 0,14 * * * echo a", "geht nicht in dem Tag auf"},
    {"MinutesNoInterval", "5,20 * * * * echo a", "nicht in gleichen Abständen"},
    {"MinuteStepNotFittingTheHour", "*/7 * * * * echo a", "nicht in gleichen Abständen"},
    {"EveryMinuteOfAWindowBeforeTheDaysEnd", "* 9 * * * echo a", "jede Minute bis vor 23:59"},
    {"DayMissingInShortMonths", "0 0 31 * * echo a", "der 31. fehlt in manchen Monaten"},
    {"LeapDay", "0 0 29 2 * echo a", "der 29. fehlt"},
    {"MonthsWithoutDayOfMonth", "0 0 * 6 * echo a", "nur in einigen Monaten"},
    {"MonthsUnevenOverTheYear", "0 0 1 1,2 * echo a", "Monate liegen nicht in gleichen Abständen"},
    {"TwoTimesOnADayOfTheMonth", "0 3,15 1 * * echo a", "mehrere Startzeiten an einem Tag des Monats"},
    {"TwoDaysOfTheMonth", "0 0 1,15 * * echo a", "mehrere Tage des Monats"},
    {"DayOfMonthAndEveryOtherWeekday", "0 0 */40 * */2 echo a", "beide eingeschränkt"},
    {"MinuteOutOfRange", "61 * * * * echo a", "ungültiges Feld Minute \"61\""},
    {"NamesInARange", "0 0 * * mon-fri echo a", "ungültiges Feld Wochentag"},
    {"StepAfterASingleNumber", "5/10 * * * * echo a", "ungültiges Feld Minute"},
    {"ReversedRange", "0 17-9 * * * echo a", "ungültiges Feld Stunde"},
    {"UnknownNickname", "@fortnightly echo a", "unbekannter Kurzname @fortnightly"},
    {"FewerThanFiveFields", "0 0 *", "weniger als fünf Zeitfelder"},
    {"NoCommand", "0 0 * * *   ", "kein Befehl"},
    {"TimeZone", "CRON_TZ=Europe/London", "velmorCron plant in der Ortszeit des Rechners"},
};

INSTANTIATE_TEST_SUITE_P(Lines, CrontabRefused, ::testing::ValuesIn(RefusedLines), TCaseName());

// Follows one line through all the fields it sets. Blanks before the line and the tab before the
// command belong to neither schedule nor title.
TEST(CrontabImport, MakesAnActiveJobThatRunsTheLineInTheShellFromTheHomeFolder) {
    TJobStorage storage;
    const TCrontabImport import = Import(storage, "# Sicherung\n\n  */15 9-17 * * 1-5\tbackup --all 'x y'\n");
    ASSERT_EQ(storage.JobList().Count(), 1);
    const TScheduledJob& job = *storage.JobList().Items(0);
    EXPECT_TRUE(job.Active);
    EXPECT_EQ(job.Title, "backup --all 'x y'");
    EXPECT_EQ(job.Command, "/bin/sh");
    // The command is wrapped in single quotes for the shell, and a single quote cannot stand
    // inside those: each one closes the quoting, adds an escaped quote and opens it again.
    EXPECT_EQ(job.Parameters, R"(-c 'backup --all '\''x y'\''')");
    EXPECT_EQ(job.Directory, "/home/anna");
    EXPECT_TRUE(job.CaptureOutput);
    EXPECT_FALSE(job.RetrieveMissedRun) << "cron makes up no missed run";
    EXPECT_FALSE(job.FailureMail.Enabled);
    EXPECT_EQ(job.Frequency, frDaily);
    EXPECT_EQ(job.WeekDays, TWeekDays(31));
    // Times are compared in whole milliseconds, so a tiny rounding difference in a fraction of a
    // day does not count. The window ends at 17:45 and not at 17:00, because hour 17 still has its
    // quarter hours.
    EXPECT_EQ(ToMSecs(job.StartTime), ToMSecs(EncodeTime(9, 0, 0)));
    EXPECT_EQ(ToMSecs(job.EndTime), ToMSecs(EncodeTime(17, 45, 0)));
    EXPECT_EQ(job.Interval, 15);
    // The latest slot not after 10:07:30 is 10:00. Taken as the last run, it makes 10:15 the next
    // one.
    EXPECT_EQ(ToMSecs(job.LastRun()), ToMSecs(EncodeDateTime(2027, 1, 4, 10, 0, 0)))
        << "the job goes on where cron stands";
    ASSERT_EQ(import.Lines.size(), 1u) << "comments and blank lines are no lines of the outcome";
    // Skipped lines still count in the numbering, so the number matches what an editor shows.
    EXPECT_EQ(import.Lines[0].Number, 3);
    EXPECT_EQ(CrontabLineText(import.Lines[0]),
              "Zeile 3: \"backup --all 'x y'\", werktäglich in der Zeit von 09:00 bis 17:45 alle 15 "
              "Minuten: /bin/sh -c 'backup --all '\\''x y'\\'''");
    EXPECT_EQ(CrontabSummary(import, false),
              "1 Aufgabe angelegt, 0 schon vorhanden, 0 Zeilen nicht übernommen.");
}

// What follows the first unescaped "%" is the standard input, each further "%" a line break; the file's
// variables reach the command, its SHELL runs it and its HOME is where it starts.
TEST(CrontabImport, SettingsAndPercentSignsShapeTheCommand) {
    TJobStorage storage;
    // The input "Joe,%%Wo? 100\%%" reads as "Joe,", two line breaks, "Wo? 100", a plain percent
    // sign from the escaped one, and a last line break. LOGNAME must leave no trace in the script,
    // and SHELL is not exported but named as the program that receives the input.
    Import(storage, "PATH = /opt/bin:/usr/bin\nHOME=\"/srv/daten\"\nSHELL=/bin/bash\nLOGNAME=nicht\n"
                    "0 22 * * 1-5 mail -s \"It's 10pm\" joe%Joe,%%Wo? 100\\%%\n");
    ASSERT_EQ(storage.JobList().Count(), 1);
    const TScheduledJob& job = *storage.JobList().Items(0);
    EXPECT_EQ(job.Title, "mail -s \"It's 10pm\" joe");
    EXPECT_EQ(job.Directory, "/srv/daten");
    const std::string script =
        "export PATH='/opt/bin:/usr/bin'\n"
        "export HOME='/srv/daten'\n"
        "printf '%s' 'Joe,\n\nWo? 100%\n' | '/bin/bash' -c 'mail -s \"It'\\''s 10pm\" joe'";
    // The script already quotes its own parts for the inner shell. As a whole it is an argument to
    // /bin/sh, so every quote in it, including those of the first quoting, is escaped once more.
    std::string quoted;
    for (char c : script)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    EXPECT_EQ(job.Parameters, "-c '" + quoted + "'");
}

// With no input to pipe in, exec replaces /bin/sh with the named shell instead of keeping both
// processes. The command is quoted twice here too, so $BASH_VERSION reaches bash unexpanded.
TEST(CrontabImport, AnotherShellWithoutInputRunsTheCommandInIt) {
    TJobStorage storage;
    Import(storage, "SHELL=/bin/bash\n@hourly echo $BASH_VERSION\n");
    ASSERT_EQ(storage.JobList().Count(), 1);
    EXPECT_EQ(storage.JobList().Items(0)->Parameters,
              R"(-c 'exec '\''/bin/bash'\'' -c '\''echo $BASH_VERSION'\''')");
}

// Such a job has no earlier slot to go on from, so its last run stays 0. With no waiting time its
// next run is the program's start itself.
TEST(CrontabImport, RebootRunsRightAtTheProgramsStart) {
    TJobStorage storage;
    Import(storage, "@reboot /usr/bin/sync-notes\n");
    ASSERT_EQ(storage.JobList().Count(), 1);
    const TScheduledJob& job = *storage.JobList().Items(0);
    EXPECT_EQ(job.Frequency, frStartUp);
    EXPECT_EQ(job.StartupWaitMinutes, 0);
    EXPECT_EQ(job.LastRun(), 0);
    EXPECT_EQ(NextRunTime(job, ImportMoment), ProgramStartTime());
}

// The interval counts months. The last run is set to 1 January 2027, the latest occurrence before
// the import on the 4th; a monthly job without a last run would be due at once.
TEST(CrontabImport, YearlyRunsEveryTwelveMonthsFromTheLastJanuary) {
    TJobStorage storage;
    Import(storage, "@yearly echo neu\n");
    ASSERT_EQ(storage.JobList().Count(), 1);
    const TScheduledJob& job = *storage.JobList().Items(0);
    EXPECT_EQ(job.Frequency, frMonthly);
    EXPECT_EQ(job.Day, 1);
    EXPECT_EQ(job.Interval, 12);
    EXPECT_EQ(job.LastRun(), EncodeDateTime(2027, 1, 1, 0, 0));
}

// MAILTO holds for the lines below it until the next one, so the first job gets the mail and the
// second, after the empty MAILTO, does not. The commas between recipients become semicolons.
TEST(CrontabImport, MailToBecomesTheFailureMailsRecipientWhereMailIsSetUp) {
    TJobStorage storage;
    storage.SmtpHost = "mail.example.org";
    storage.SmtpSender = "cron@example.org";
    const std::string text =
        "MAILTO=anna@example.org, ben@example.org\n@daily true\nMAILTO=\"\"\n@weekly true\n";
    const TCrontabImport import = Import(storage, text);
    ASSERT_EQ(storage.JobList().Count(), 2);
    EXPECT_EQ(import.Count(coRefused), 0);
    const TJobMail& mail = storage.JobList().Items(0)->FailureMail;
    EXPECT_TRUE(mail.Enabled);
    EXPECT_EQ(mail.Recipient, "anna@example.org;ben@example.org");
    EXPECT_EQ(mail.Sender, "cron@example.org");
    EXPECT_EQ(mail.Subject, DefaultFailureSubject);
    EXPECT_FALSE(storage.JobList().Items(1)->FailureMail.Enabled) << "an empty MAILTO sends no mail";

    // Without an SMTP server the jobs are still made, only without failure mail. The refusal
    // belongs to the MAILTO line itself and comes once; the empty MAILTO asks for nothing and is
    // not refused.
    TJobStorage unset;
    const TCrontabImport without = Import(unset, text);
    EXPECT_FALSE(unset.JobList().Items(0)->FailureMail.Enabled);
    ASSERT_EQ(without.Count(coRefused), 1);
    EXPECT_EQ(without.Lines[0].Detail,
              "kein SMTP-Server eingestellt: die Aufgaben danach senden keine Fehler-Mail");
}

// Four lines give three outcomes: the zone setting, the job under it and the job after it.
// Clearing the zone leaves no outcome. The refused job names the line that set the zone, so the
// user can find the cause.
TEST(CrontabImport, LinesUnderATimeZoneAreRefusedUntilItIsCleared) {
    TJobStorage storage;
    const TCrontabImport import = Import(storage, "TZ=UTC\n0 1 * * * echo a\nTZ=\n0 2 * * * echo b\n");
    ASSERT_EQ(import.Lines.size(), 3u);
    EXPECT_EQ(import.Lines[1].Outcome, coRefused);
    EXPECT_EQ(import.Lines[1].Detail,
              "gilt in der Zeitzone aus Zeile 1; velmorCron plant in der Ortszeit des Rechners");
    EXPECT_EQ(import.Lines[2].Outcome, coMade);
}

// The user name stands between schedule and command, also after a nickname such as @reboot, and
// must not end up in the title. The line for root is refused and not run as anna, since her jobs
// would lack root's rights.
TEST(CrontabImport, SystemFormTakesTheLinesOfTheImportingUserOnly) {
    TCrontabSource source = UserSource();
    source.SystemForm = true;
    TJobStorage storage;
    const TCrontabImport import =
        Import(storage, "17 * * * * anna cd / && run-parts x\n25 6 * * * root run-parts y\n@reboot anna z\n",
               source);
    ASSERT_EQ(storage.JobList().Count(), 2);
    EXPECT_EQ(storage.JobList().Items(0)->Title, "cd / && run-parts x");
    EXPECT_EQ(storage.JobList().Items(1)->Title, "z");
    ASSERT_EQ(import.Count(coRefused), 1);
    EXPECT_EQ(import.Lines[1].Detail,
              "cron startet die Zeile als Benutzer \"root\", velmorCron seine Aufgaben als \"anna\"");
}

// Only the path is given. The folder /etc/cron.d/ without a file name does not count, nor do the
// users' own crontabs under /var/spool, whose lines have no user field.
TEST(CrontabImport, SystemFilesAreKnownByTheirPlace) {
    EXPECT_TRUE(IsSystemCrontabPath("/etc/crontab"));
    EXPECT_TRUE(IsSystemCrontabPath("/etc/cron.d/e2scrub_all"));
    EXPECT_FALSE(IsSystemCrontabPath("/etc/cron.d/"));
    EXPECT_FALSE(IsSystemCrontabPath("/home/anna/crontab"));
    EXPECT_FALSE(IsSystemCrontabPath("/var/spool/cron/crontabs/anna"));
}

// The same command on the same schedule is a job already, whatever its title or last run became; a dry
// run names the jobs it would make and adds none.
TEST(CrontabImport, SecondImportAndDryRunAddNothing) {
    const std::string text = "0 5 * * * echo a\n0 5 * * * echo a\n0 6 * * * echo a\n";
    TJobStorage storage;
    // Nothing is stored in a dry run, yet the second line must be known as a repeat of the first.
    // The counts therefore have to match those of a real import: two made, one present.
    const TCrontabImport dry = Import(storage, text, UserSource(), true);
    EXPECT_EQ(storage.JobList().Count(), 0);
    EXPECT_EQ(dry.Count(coMade), 2);
    EXPECT_EQ(dry.Count(coPresent), 1) << "the same line twice is one job";
    EXPECT_EQ(CrontabSummary(dry, true),
              "2 Aufgaben würden angelegt, 1 schon vorhanden, 0 Zeilen nicht übernommen.");

    Import(storage, text);
    ASSERT_EQ(storage.JobList().Count(), 2);
    // Title and last run are changed to show that neither takes part in the comparison. All three
    // lines then count as present, the repeated one included, and the first is reported under the
    // job's new title.
    storage.JobList().Items(0)->Title = "Umbenannt";
    storage.JobList().Items(0)->SetLastRun(0);
    const TCrontabImport again = Import(storage, text);
    EXPECT_EQ(storage.JobList().Count(), 2);
    EXPECT_EQ(again.Count(coPresent), 3);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the words given.
    EXPECT_EQ(CrontabLineText(again.Lines[0]).rfind("Zeile 1: schon vorhanden als \"Umbenannt\", ", 0), 0u)
        << CrontabLineText(again.Lines[0]);
}

// Each umlaut takes two bytes in UTF-8, so a limit counted in bytes would cut too early. "echo "
// is 5 characters and leaves room for 55 umlauts, or 110 bytes; the ellipsis comes on top of the
// 60.
TEST(CrontabImport, LongCommandsAreCutToATitle) {
    std::string umlauts;
    for (int i = 0; i < 30; ++i)
        umlauts += "äöü";
    TJobStorage storage;
    Import(storage, "@daily   echo  \t" + umlauts + "\n");
    ASSERT_EQ(storage.JobList().Count(), 1);
    EXPECT_EQ(storage.JobList().Items(0)->Title, "echo " + umlauts.substr(0, 55 * 2) + "…")
        << "blanks made one, cut after 60 characters";
}

} // namespace
} // namespace vmc::test
