// The command line of the real program on real files: the list for people and for scripts, the check
// of a job file, a job run in the foreground, and the export to systemd units.
#include "case_name.h"
#include "program_fixture.h"
#include "vmc_clock.h"
#include "vmc_historydb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

namespace vmc::test {
namespace {

// Starts the real program on job files in the fixture's folder and checks the list, the check of a
// file, a run in the foreground and the exports to systemd and Kubernetes. A test usually builds a
// TJobStorage, saves it to JobFile(), starts the program and compares exit code, standard output,
// standard error and files. Where the program may have changed the job file, the test loads it
// into a fresh TJobStorage. The mail sink is created on first use and shared within the process,
// so its message count carries over and a test compares it with the count taken before its own
// run.
TSmtpSink& Sink() {
    static TSmtpSink sink;
    return sink;
}

// The list shows what the window shows: the last result in the job list's words, from the run history,
// and no next run for a job that never runs.
TEST_F(ProgramTest, ListShowsEachJobWithTheWindowsNextRunAndLastResult) {
    TJobStorage storage;
    TScheduledJob& backup = AddJob(storage, "Sicherung", "true");
    backup.Frequency = frWeekly;
    backup.WeekDays = {wdMonday, wdThursday};
    // Only the time of day matters for a weekly job; the days come from WeekDays.
    backup.DateTime = EncodeTime(8, 0, 0, 0);
    // This date lies far from the runs put into the history below, which shows the two sources
    // apart: lastRun comes from the job file, lastResult from the history.
    backup.SetLastRun(EncodeDateTime(2007, 3, 5, 8, 0));
    AddJob(storage, "Bericht", "true").Active = false;
    TScheduledJob& never = AddJob(storage, "Nie", "true");
    never.Frequency = frDaily;
    never.WeekDays = TWeekDays(127);
    // The window would open at 18:00 and close at 08:00 of the same day, so it contains no moment
    // to run at.
    never.StartTime = EncodeTime(18, 0, 0, 0);
    never.EndTime = EncodeTime(8, 0, 0, 0);
    storage.SaveToFile(JobFile());
    {
        // The block ends the history object's life before the program is started and opens the
        // same database.
        THistoryDb history(Path("velmorCron.db").toStdString());
        // Two runs of the same job: one an hour old with exit code 3, and one from now that keeps
        // the default exit code. The list must take the newer, so "OK" is expected and not 3.
        QVector<TRunRecord> runs(2);
        runs[0].FJobId = runs[1].FJobId = QString::fromStdString(backup.Id());
        runs[0].FTitle = "Sicherung";
        runs[0].FExitCode = 3;
        runs[0].FStartUtc = runs[0].FEndUtc = QDateTime::currentDateTimeUtc().addSecs(-3600);
        runs[1].FTitle = "Sicherung";
        runs[1].FStartUtc = runs[1].FEndUtc = QDateTime::currentDateTimeUtc();
        history.Insert(runs);
    }
    const std::string before = ReadFile(JobFile());

    const TProgramResult table = Run({"--list"});
    EXPECT_EQ(table.ExitCode, 0) << table.Err.toStdString();
    const QStringList lines = table.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << table.Out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Aufgabe")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("täglich jeden Mo., Do. um 08:00 Uhr jede Woche"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" OK")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("–")) << lines[2].toStdString();
    // simplified() reduces the padding between the columns to single spaces; the three dashes
    // stand for the three empty columns.
    EXPECT_EQ(lines[3].simplified().count("–"), 3)
        << "no next run, no last run, no result: " << lines[3].toStdString();

    const TProgramResult json = Run({"--list", "--json"});
    EXPECT_EQ(json.ExitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.Out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 3) << json.Out.toStdString();
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first["title"].toString(), "Sicherung");
    EXPECT_TRUE(first["active"].toBool());
    EXPECT_EQ(first["lastRun"].toString(), "2007-03-05T08:00:00.000");
    EXPECT_FALSE(first["nextRun"].toString().isEmpty());
    EXPECT_EQ(first["lastResult"].toString(), "OK");
    const QJsonObject second = rows[1].toObject();
    EXPECT_TRUE(second["nextRun"].isNull()) << "an inactive job has no next run";
    EXPECT_TRUE(second["lastRun"].isNull());
    EXPECT_TRUE(second["lastResult"].isNull());
    EXPECT_TRUE(rows[2].toObject()["nextRun"].isNull()) << "a window that ends before it starts never runs";
    EXPECT_EQ(ReadFile(JobFile()), before) << "listing never writes the job file";
}

// The next run is the one the scheduler will start: a one-time job whose failed run is to be repeated shows
// the repetition while the daemon that plans it runs, and nothing once it has ended with it; a job that
// missed a moment shows it as due now, made up.
TEST_F(ProgramTest, ListShowsTheRepetitionAndTheCatchUpTheSchedulerWillStart) {
    TJobStorage storage;
    TScheduledJob& once = AddJob(storage, "Einmal", "exit 2");
    once.Frequency = frOnce;
    // Moments are counted in days, so 1.0 / 24 is one hour: the job is already due when the daemon
    // starts, and the test need not wait for it.
    once.DateTime = Now() - 1.0 / 24;
    once.RetryCount = 2;
    // Seven minutes is far longer than the test takes, so the repetition is still pending each
    // time the list is read.
    once.RetryMinutes = 7;
    storage.SaveToFile(JobFile());

    QProcess daemon;
    Start(daemon, {"--headless"}, "velmorcrond");
    QString out;
    ASSERT_TRUE(WaitForOutput(daemon, out, "wird in 7 Minuten erneut versucht (Versuch 1 von 2)."))
        << out.toStdString();
    // The daemon saves the run's last run into the job file just after the run's end is handled.
    QString json;
    QJsonArray rows;
    // Each round starts the program again, for up to ten seconds, until lastRun is no longer null.
    // The daemon's message alone does not prove that the file has been saved.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            json = Run({"--list", "--json"}).Out;
            rows = QJsonDocument::fromJson(json.toUtf8()).array();
            return !rows.isEmpty() && !rows[0].toObject()["lastRun"].isNull();
        },
        10000))
        << json.toStdString();
    ASSERT_EQ(rows.size(), 1) << json.toStdString();
    EXPECT_EQ(rows[0].toObject()["nextRunReason"].toString(), "retry") << json.toStdString();
    const QDateTime retry =
        QDateTime::fromString(rows[0].toObject()["nextRun"].toString(), Qt::ISODateWithMs);
    // The repetition is planned from the end of the failed run, so by now it is slightly less than
    // 420 seconds away; ten seconds of difference are allowed for the calls in between.
    EXPECT_LE(std::abs(retry.secsTo(QDateTime::currentDateTime().addSecs(7 * 60))), 10) << json.toStdString();
    const QString table = Run({"--list"}).Out;
    EXPECT_TRUE(table.contains("(Wiederholung)")) << table.toStdString();
    daemon.terminate();
    // The daemon must be gone before the next list, which is to show the job without anyone
    // planning its repetition.
    ASSERT_TRUE(daemon.waitForFinished(30000));
    const QJsonArray after = QJsonDocument::fromJson(Run({"--list", "--json"}).Out.toUtf8()).array();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].toObject()["nextRunReason"].toString(), "never")
        << "the end of the program ends the series";
    EXPECT_TRUE(after[0].toObject()["nextRun"].isNull());

    TJobStorage saved;
    // Loaded afresh because the daemon has written the last run of "Einmal" into the file; saving
    // the first storage again would wipe it out.
    saved.LoadFromFile(JobFile());
    TScheduledJob& missed = AddJob(saved, "Verpasst", "true");
    missed.Frequency = frWeekly;
    // 127 has the lowest seven bits set, one for each day of the week.
    missed.WeekDays = TWeekDays(127);
    missed.DateTime = EncodeTime(3, 0, 0, 0);
    missed.Interval = 1;
    missed.RetrieveMissedRun = true;
    // Three days back with a run due daily at 03:00 means that moments have passed without a run,
    // whatever time the test starts at.
    missed.SetLastRun(Now() - 3);
    saved.SaveToFile(JobFile());
    const QJsonArray later = QJsonDocument::fromJson(Run({"--list", "--json"}).Out.toUtf8()).array();
    ASSERT_EQ(later.size(), 2);
    EXPECT_EQ(later[1].toObject()["nextRunReason"].toString(), "catchUp");
    // A run to be made up is due already, so its moment must not lie in the future.
    EXPECT_LE(QDateTime::fromString(later[1].toObject()["nextRun"].toString(), Qt::ISODateWithMs),
              QDateTime::currentDateTime())
        << "due now";
    EXPECT_TRUE(Run({"--list"}).Out.contains("(Nachholen)"));
}

// A command that only reads the job file runs beside a window or daemon that may be saving it right then:
// it leaves the save's temporary file alone, or the save would fail at its rename.
TEST_F(ProgramTest, ReadingCommandsLeaveASaveUnderWayAlone) {
    TJobStorage storage;
    AddJob(storage, "Sicherung", "true");
    storage.SaveToFile(JobFile());
    // Named like the job file with a suffix added, as the temporary file of a save is.
    const QString saving = Path("velmorCron.xml.Ab3dE9");
    WriteFile(saving.toStdString(), "<data/>");
    EXPECT_EQ(Run({"--list"}).ExitCode, 0);
    EXPECT_EQ(Run({"--list", "--json"}).ExitCode, 0);
    EXPECT_EQ(Run({"--export-systemd", Path("units")}).ExitCode, 0);
    // Nothing creates the file again, so one check at the end covers all three commands.
    EXPECT_TRUE(QFile::exists(saving));
}

// A title may hold control characters: on the terminal they are shown as the log shows them, so that a
// title can neither send escape sequences (here: set the terminal's title, clear the screen) nor break the
// table. The JSON escapes them and keeps the title as it is.
TEST_F(ProgramTest, ListShowsControlCharactersOfTitlesAsTheLogDoes) {
    TJobStorage storage;
    // A hex escape takes in every hex digit that follows it. Here "]", "w" and "[" come next,
    // which end it; a letter from a to f in their place would change the character.
    AddJob(storage, "Fenster\x1b]0;gekapert\x07weg\x1b[2J\tzwei\nZeilen", "true");
    storage.SaveToFile(JobFile());
    // The JSON is compared with the title as the file gives it back, so whatever saving and
    // loading do to control characters affects both sides alike.
    TJobStorage saved;
    saved.LoadFromFile(JobFile());

    const TProgramResult table = Run({"--list"});
    EXPECT_EQ(table.ExitCode, 0) << table.Err.toStdString();
    // The line feed is not in this set because it separates the rows; the line count below shows
    // that the title did not add one.
    for (const char control : {'\x1b', '\x07', '\t', '\r'})
        EXPECT_FALSE(table.Out.contains(QChar(control))) << static_cast<int>(control);
    const QStringList lines = table.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << table.Out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("Fenster␛]0;gekapert␇weg␛[2J␉zwei")) << lines[1].toStdString();

    const QJsonArray rows = QJsonDocument::fromJson(Run({"--list", "--json"}).Out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["title"].toString().toStdString(), saved.JobList().Items(0)->Title);
}

TEST_F(ProgramTest, CheckNamesEveryProblemWithItsElementAndNeverWrites) {
    // Builds one job element; the two values are inserted as they are, so a case can put in text
    // that is not valid.
    const auto job = [](const std::string& active, const std::string& frequency) {
        return "<o><Title>A</Title><Active>" + active + "</Active><Frequency>" + frequency +
               "</Frequency></o>";
    };
    // The first job is valid and the second takes the values of the case, so a problem is reported
    // at o[2], counted from one. The end is a parameter so that a case can leave the document
    // unclosed.
    const auto file = [&](const std::string& active, const std::string& frequency, const std::string& end) {
        return "<data PropFormat=\"node\"><TJobStorage><JobList>" + job("1", "frOnce") +
               job(active, frequency) + "</JobList>" + end;
    };
    struct TCase : TNamedCase {
        std::string Content;
        int ExitCode;
        std::vector<std::string> Lines;
    };
    // "ja" is no boolean and frHourly no known frequency, so that case expects two lines: reading
    // goes on after the first bad value. The last case lacks the closing data tag and yields a
    // single error for the whole document.
    const std::vector<TCase> cases{
        {"Readable", file("0", "frDaily", "</TJobStorage></data>"), 0, {"vollständig lesbar"}},
        {"ValueErrors",
         file("ja", "frHourly", "</TJobStorage></data>"),
         1,
         {"data/TJobStorage/JobList/o[2]/Active: Invalid boolean value (ja).",
          "data/TJobStorage/JobList/o[2]/Frequency: Ungültiges Eigenschaftselement: frHourly"}},
        {"UnendedDocument",
         file("0", "frDaily", "</TJobStorage>"),
         1,
         {"Fehler im XML-Dokument bei Zeichen"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Path("geprueft.xml").toStdString();
        WriteFile(path, c.Content);
        const TProgramResult result = Run({"--check", QString::fromStdString(path)});
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err.toStdString();
        // The check prints one line per problem, so counting line breaks also catches a report
        // that the case does not expect.
        EXPECT_EQ(result.Out.count('\n'), static_cast<qsizetype>(c.Lines.size())) << result.Out.toStdString();
        for (const std::string& line : c.Lines)
            EXPECT_TRUE(result.Out.contains(QString::fromStdString(path + ": " + line)))
                << result.Out.toStdString();
        // A file with errors must stay byte for byte as it was, or the check would destroy what
        // the user wants to repair.
        EXPECT_EQ(ReadFile(path), c.Content);
    }
    // A file that is not there ends with 1 like a file with errors, whereas an unknown job title
    // given to other commands ends with 2.
    EXPECT_EQ(Run({"--check", Path("fehlt.xml")}).ExitCode, 1);
}

TEST_F(ProgramTest, RunPrintsTheOutputMailsAndEndsWithTheJobsExitCode) {
    // Without a working sink the mail checks below would fail for a reason that has nothing to do
    // with the program.
    ASSERT_EQ(Sink().Error(), "");
    TJobStorage storage;
    TScheduledJob& job = AddJob(storage, "Sicherung", "echo kopiert; exit 3");
    job.SuccessExitCodes = "0 3"; // 3 counts as success: the success mail goes out
    SendSuccessMail(storage, job, Sink(), "Sicherung gelaufen");
    storage.SaveToFile(JobFile());
    const std::string before = ReadFile(JobFile());
    const int mails = Sink().MessageCount();

    const TProgramResult run = Run({"--run", "Sicherung"});
    // The program passes on the job's own exit code, even though 3 counts as success for this job.
    EXPECT_EQ(run.ExitCode, 3) << run.Err.toStdString();
    // The line breaks on both sides make sure that the job's output stands on a line of its own.
    EXPECT_TRUE(run.Out.contains("\nkopiert\n")) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("[INFO] Aufgabe \"Sicherung\" beendet mit Ergebnis 3\n"));
    ASSERT_EQ(Sink().MessageCount(), mails + 1) << "the mail went out before the program ended";
    // Messages are numbered from one, so the count before the run plus one is the mail just sent.
    EXPECT_EQ(Sink().Message(mails + 1)["headers"].toObject()["Subject"].toString(), "Sicherung gelaufen");
    EXPECT_EQ(ReadFile(JobFile()), before) << "without --record the job file stays as it was";

    EXPECT_EQ(Run({"--run", "Sicherung", "--record"}).ExitCode, 3);
    TJobStorage saved;
    saved.LoadFromFile(JobFile());
    ASSERT_EQ(saved.JobList().Count(), 1);
    // The job was saved without a last run, so a value above 0 can only come from the recorded
    // run.
    EXPECT_GT(saved.JobList().Items(0)->LastRun(), 0);

    const TProgramResult unknown = Run({"--run", "Fehlt"});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_TRUE(unknown.Err.contains("„Fehlt“"));
}

// Returns the names of plain files sorted by name, QDir's default, so callers can compare with a
// literal list in alphabetical order. A folder that does not exist gives an empty list.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files);
}

TEST_F(ProgramTest, ExportWritesUnitsForActiveJobsThatPassSystemdsCheck) {
    TJobStorage storage;
    TScheduledJob& daily = AddWindowJob(storage, 30);
    // Making up for missed runs is what Persistent=true means for a systemd timer; the flag is
    // checked in the timer below.
    daily.RetrieveMissedRun = true;
    TScheduledJob& fortnightly = AddJob(storage, "Bericht", "true");
    fortnightly.Frequency = frWeekly;
    fortnightly.WeekDays = {wdMonday};
    // Every second week cannot be written as a calendar expression, so this job gets a service
    // without a timer and is named on standard error.
    fortnightly.Interval = 2;
    AddJob(storage, "Ruht", "true").Active = false;
    storage.SaveToFile(JobFile());

    const TProgramResult result = Run({"--export-systemd", Path("units")});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(FilesIn(Path("units")),
              QStringList({"velmorcron-bericht.service", "velmorcron-sicherung.service",
                           "velmorcron-sicherung.timer"}));
    // Standard output lists just the timers, one per line; remarks go to standard error and do not
    // mix with them.
    EXPECT_EQ(result.Out, "velmorcron-sicherung.timer\n");
    EXPECT_TRUE(result.Err.contains("velmorcron-bericht")) << result.Err.toStdString();
    EXPECT_FALSE(result.Err.contains("sicherung"));
    const std::string timer = ReadFile(Path("units/velmorcron-sicherung.timer").toStdString());
    // Two expressions are needed for a window from 08:00 to 18:00 every 30 minutes. The first
    // gives 08:00, 08:30 and so on to 17:30, the second adds 18:00; a single range 08..18 would
    // also start the job at 18:30.
    EXPECT_NE(timer.find("\nOnCalendar=Mon,Fri *-*-* 08..17:00/30:00\nOnCalendar=Mon,Fri *-*-* 18:00:00\n"),
              std::string::npos)
        << timer;
    EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);

    if (QStandardPaths::findExecutable("systemd-analyze").isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    // Timer and service are checked together because a timer starts the service of the same name.
    verify.start("systemd-analyze",
                 {"verify", Path("units/velmorcron-sicherung.timer"),
                  Path("units/velmorcron-sicherung.service"), Path("units/velmorcron-bericht.service")});
    ASSERT_TRUE(verify.waitForFinished(60000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
}

// Exported again after a job was deleted, the folder holds the units of the remaining jobs only, under
// their names of before; files the export did not write stay.
TEST_F(ProgramTest, ExportAgainRemovesOnlyItsOwnUnitsOfJobsThatAreGone) {
    TJobStorage storage;
    AddJob(storage, "Erste", "true").Frequency = frStartUp;
    AddJob(storage, "Zweite", "true").Frequency = frStartUp;
    storage.SaveToFile(JobFile());
    ASSERT_EQ(Run({"--export-systemd", Path("units")}).ExitCode, 0);
    // Kept to show that the second export writes the same unit for the remaining job.
    const std::string second = ReadFile(Path("units/velmorcron-zweite.service").toStdString());
    // This unit has neither the export's name prefix nor its comment, so it must survive.
    WriteFile(Path("units/fremd.service").toStdString(), "[Service]\nExecStart=/bin/true\n");
    // Looks like a unit of an earlier export, with the prefix and the velmorCron comment on its
    // first line, but belongs to no job, so the next export has to remove it.
    WriteFile(Path("units/velmorcron-3-alt.timer").toStdString(), "# velmorCron: einmalig\n[Timer]\n");

    // "Zweite" moves from index 0-based 1 to 0; its unit must not change its name or content
    // because of that.
    storage.JobList().Delete(0);
    storage.SaveToFile(JobFile());
    const TProgramResult again = Run({"--export-systemd", Path("units")});
    EXPECT_EQ(again.ExitCode, 0) << again.Err.toStdString();
    EXPECT_EQ(FilesIn(Path("units")), QStringList({"fremd.service", "velmorcron-zweite.service"}));
    EXPECT_EQ(ReadFile(Path("units/velmorcron-zweite.service").toStdString()), second);
    // Each removed file is named on standard error, along with the reload that systemd needs to
    // notice the change.
    EXPECT_TRUE(again.Err.contains("velmorcron-erste.service")) << again.Err.toStdString();
    EXPECT_TRUE(again.Err.contains("velmorcron-3-alt.timer")) << again.Err.toStdString();
    EXPECT_TRUE(again.Err.contains("systemctl --user daemon-reload")) << again.Err.toStdString();
}

// A one-time job at 02:30 on the day summer time begins runs when the clock jumps to 03:00, and the list
// shows that moment, not one the clock never shows.
TEST_F(ProgramTest, ListShowsTheMomentASkippedTimeRunsAt) {
    // The zone is set for the started program only, and before Run, so the test process keeps its
    // own zone and the result does not depend on the machine.
    FEnvironment = [](QProcessEnvironment& env) { env.insert("TZ", "Europe/Berlin"); };
    TJobStorage storage;
    TScheduledJob& once = AddJob(storage, "Einmal", "true");
    once.Frequency = frOnce;
    // In Berlin the clock goes from 02:00 straight to 03:00 on this Sunday, so 02:30 is only a
    // number in the job file and matches no real moment.
    once.DateTime = EncodeDateTime(2030, 3, 31, 2, 30);
    storage.SaveToFile(JobFile());

    const TProgramResult table = Run({"--list"});
    EXPECT_EQ(table.ExitCode, 0) << table.Err.toStdString();
    EXPECT_TRUE(table.Out.contains("So., 31.03. 03:00")) << table.Out.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(Run({"--list", "--json"}).Out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["nextRun"].toString(), "2030-03-31T03:00:00.000");
}

// Kubernetes runs a CronJob twice in the hour that comes twice when summer time ends, velmorCron once: the
// export says so on standard error and in the manifest. A window of a moment runs once a day there too,
// and a one-time job keeps no deadline.
TEST_F(ProgramTest, KubernetesExportSaysWhereCronCannotFollow) {
    FEnvironment = [](QProcessEnvironment& env) { env.insert("TZ", "Europe/Berlin"); };
    TJobStorage storage;
    TScheduledJob& sunday = AddJob(storage, "Sonntagnacht", "true");
    sunday.Frequency = frWeekly;
    sunday.WeekDays = {wdSunday};
    // When summer time ends in Berlin, the clock goes from 03:00 back to 02:00 on a Sunday, so
    // 02:30 comes twice that night.
    sunday.DateTime = EncodeTime(2, 30, 0, 0);
    TScheduledJob& moment = AddJob(storage, "Morgens", "true");
    moment.Frequency = frDaily;
    moment.WeekDays = TWeekDays(127);
    // Start and end are the same, so the window holds just 08:00 and the interval has no second
    // moment to reach. The schedule becomes "0 8 * * *", one run a day.
    moment.StartTime = moment.EndTime = EncodeTime(8, 0, 0, 0);
    moment.Interval = 1;
    TScheduledJob& once = AddJob(storage, "Einmal", "true");
    once.Frequency = frOnce;
    once.DateTime = EncodeDateTime(2030, 3, 31, 2, 30);
    storage.SaveToFile(JobFile());

    const TProgramResult result = Run({"--export-kubernetes", Path("k8s"), "--image", "debian:12"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    // The text stops before the date, which depends on the year the test runs in.
    const QString warning = QString::fromUtf8(
        "Aufgabe „Sonntagnacht“ (velmorcron-sonntagnacht): beim Ende der Sommerzeit (zuerst am ");
    EXPECT_EQ(result.Err.count(warning), 1) << result.Err.toStdString();
    EXPECT_TRUE(result.Err.contains(QString::fromUtf8(
        "cron startet den Lauf um 02:30 dann zweimal, velmorCron einmal; im CronJob vermerkt")))
        << result.Err.toStdString();
    // 08:00 lies outside the repeated hour, so this job is exported without a remark.
    EXPECT_FALSE(result.Err.contains("velmorcron-morgens")) << result.Err.toStdString();
    const std::string sundayManifest = ReadFile(Path("k8s/velmorcron-sonntagnacht.yaml").toStdString());
    EXPECT_NE(sundayManifest.find("\n# Anders als in velmorCron: beim Ende der Sommerzeit"),
              std::string::npos)
        << sundayManifest;
    // The zone name must be in the manifest, or the cluster would read the schedule in a zone of
    // its own.
    EXPECT_NE(sundayManifest.find("\n  timeZone: \"Europe/Berlin\"\n"), std::string::npos) << sundayManifest;
    const std::string momentManifest = ReadFile(Path("k8s/velmorcron-morgens.yaml").toStdString());
    EXPECT_NE(momentManifest.find("\n  schedule: \"0 8 * * *\"\n"), std::string::npos) << momentManifest;
    EXPECT_EQ(momentManifest.find("Sommerzeit"), std::string::npos) << momentManifest;
    const std::string onceManifest = ReadFile(Path("k8s/velmorcron-einmal.yaml").toStdString());
    EXPECT_EQ(onceManifest.find("startingDeadlineSeconds"), std::string::npos) << onceManifest;
}

TEST_F(ProgramTest, KubernetesExportWritesACronJobPerActiveJob) {
    TJobStorage storage;
    AddWindowJob(storage, 60);
    // A CronJob knows only times, so a job for the start of the machine still gets a manifest but
    // is named on standard error.
    AddJob(storage, "Start", "true").Frequency = frStartUp;
    AddJob(storage, "Ruht", "true").Active = false;
    storage.SaveToFile(JobFile());

    const TProgramResult result =
        Run({"--export-kubernetes", Path("k8s"), "--image", "debian:12", "--namespace", "werkzeug"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(FilesIn(Path("k8s")), QStringList({"velmorcron-sicherung.yaml", "velmorcron-start.yaml"}));
    EXPECT_TRUE(result.Err.contains("velmorcron-start")) << result.Err.toStdString();
    EXPECT_FALSE(result.Err.contains("sicherung"));
    const std::string manifest = ReadFile(Path("k8s/velmorcron-sicherung.yaml").toStdString());
    // The line breaks and leading spaces belong to the check, since indentation decides in YAML
    // which object a key is part of. The schedule "0 8-18 * * 1,5" starts the job on the hour from
    // 08:00 to 18:00, eleven times each Monday and Friday. The job's command stays one argument
    // after "-c", so the shell splits it and not Kubernetes.
    for (const char* line :
         {"\n  namespace: werkzeug\n", "\n  schedule: \"0 8-18 * * 1,5\"\n",
          "\n              image: \"debian:12\"\n", "\n              command: [\"/bin/sh\"]\n",
          "\n              args: [\"-c\", \"echo kopiert\"]\n"})
        EXPECT_NE(manifest.find(line), std::string::npos) << line << manifest;

    EXPECT_EQ(Run({"--export-kubernetes", Path("k8s")}).ExitCode, 2) << "the image is needed";
    // Kubernetes allows neither capitals nor underscores in the name of a namespace. An image is
    // given here so that the name is what the command rejects.
    EXPECT_EQ(Run({"--export-kubernetes", Path("k8s"), "--image", "x", "--namespace", "Team_A"}).ExitCode, 2);
}

} // namespace
} // namespace vmc::test
