// A crontab brought over by the real programs: what a dry run shows, the jobs an import writes into the
// job file once, the lines it names on standard error, and an imported job run as cron runs it.
#include "program_fixture.h"

#include <pwd.h>
#include <unistd.h>

namespace vmc::test {
namespace {

std::string UserName() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

int JobCount(const std::string& jobFile) {
    TJobStorage storage;
    storage.LoadFromFile(jobFile);
    return storage.JobList().Count();
}

TEST_F(ProgramTest, CrontabImportMakesEachJobOnceAndNamesTheLinesLeftOut) {
    const QString crontab = Path("crontab");
    WriteFile(crontab.toStdString(), "# Sicherung\n"
                                     "*/15 9-17 * * 1-5 /usr/local/bin/sichern\n"
                                     "30 4 1,15 * 5 /usr/local/bin/bericht\n"
                                     "@reboot /usr/local/bin/start\n");

    const TProgramResult dry = Run({"--import-crontab", crontab, "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err.toStdString();
    EXPECT_TRUE(dry.Out.contains("Zeile 2: \"/usr/local/bin/sichern\", werktäglich in der Zeit von 09:00 bis "
                                 "17:45 alle 15 Minuten: /bin/sh -c '/usr/local/bin/sichern'\n"))
        << dry.Out.toStdString();
    EXPECT_TRUE(
        dry.Out.endsWith("2 Aufgaben würden angelegt, 0 schon vorhanden, 1 Zeile nicht übernommen.\n"))
        << dry.Out.toStdString();
    EXPECT_FALSE(QFile::exists(Path("velmorCron.xml"))) << "a dry run writes nothing";

    const TProgramResult made = Run({"--import-crontab", crontab});
    EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    EXPECT_TRUE(made.Out.endsWith("2 Aufgaben angelegt, 0 schon vorhanden, 1 Zeile nicht übernommen.\n"))
        << made.Out.toStdString();
    EXPECT_EQ(made.Err, "velmorCron: Zeile 3: nicht übernommen, Tag des Monats und Wochentag sind beide "
                        "eingeschränkt: cron startet dann an jedem Tag, der eines von beiden erfüllt: 30 4 "
                        "1,15 * 5 /usr/local/bin/bericht\n");
    EXPECT_EQ(JobCount(JobFile()), 2);

    // The daemon shares the command line; the jobs are there already.
    const TProgramResult again = RunDaemon({"--import-crontab", crontab});
    EXPECT_EQ(again.ExitCode, 0) << again.Err.toStdString();
    EXPECT_TRUE(again.Out.contains("Zeile 2: schon vorhanden als \"/usr/local/bin/sichern\""))
        << again.Out.toStdString();
    EXPECT_TRUE(again.Out.endsWith("0 Aufgaben angelegt, 2 schon vorhanden, 1 Zeile nicht übernommen.\n"));
    EXPECT_TRUE(again.Err.startsWith("velmorcrond: Zeile 3: nicht übernommen"));
    EXPECT_EQ(JobCount(JobFile()), 2);

    const TProgramResult missing = Run({"--import-crontab", Path("fehlt")});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_TRUE(missing.Err.contains("fehlt: No such file or directory")) << missing.Err.toStdString();
}

// The variables of the file, its HOME as the folder the command starts in, the standard input after the
// "%" with a line break for each further one, and "\%" for a "%" itself, as cron hands them to /bin/sh.
TEST_F(ProgramTest, ImportedJobRunsAsCronRunsIt) {
    const QString home = Path("heim");
    QDir().mkpath(home);
    WriteFile(
        Path("crontab").toStdString(),
        "GREETING = hallo welt\nHOME=" + home.toStdString() +
            "\n0 3 * * * printf '\\%s|' \"$GREETING\" \"$(pwd)\"; cat%erste Zeile%zweite 100\\% Zeile\n");
    ASSERT_EQ(Run({"--import-crontab", Path("crontab")}).ExitCode, 0);

    const TProgramResult run = Run({"--run", "printf '%s|' \"$GREETING\" \"$(pwd)\"; cat"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains("\nhallo welt|" + home + "|erste Zeile\nzweite 100% Zeile\n"))
        << run.Out.toStdString();
}

// Lines from standard input; with --system each names its user, and only the importing user's come over.
TEST_F(ProgramTest, CrontabFromStandardInputWithUserField) {
    QProcess process;
    Start(process, {"--import-crontab", "--system"});
    const std::string user = UserName();
    const std::string other = user == "root" ? "nobody" : "root";
    process.write(
        QByteArray::fromStdString("@daily " + user + " echo eigen\n@daily " + other + " echo fremd\n"));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(err.toStdString(),
              "velmorCron: Zeile 2: nicht übernommen, cron startet die Zeile als Benutzer \"" + other +
                  "\", velmorCron seine Aufgaben als \"" + user + "\": @daily " + other + " echo fremd\n");
    TJobStorage storage;
    storage.LoadFromFile(JobFile());
    ASSERT_EQ(storage.JobList().Count(), 1);
    EXPECT_EQ(storage.JobList().Items(0)->Title, "echo eigen");
}

} // namespace
} // namespace vmc::test
