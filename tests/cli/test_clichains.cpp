// Jobs that follow others on the command line: the list, and the exports that say what they can carry.
#include "program_fixture.h"
#include "vmc_jobevents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace vmc::test {
namespace {

// Runs the real program on job files whose jobs are started by events, and checks how the table,
// the JSON and the systemd and Kubernetes exports present them. Each test fills a TJobStorage in
// memory and saves it to JobFile() before calling Run, because the program reads the file, not the
// object. Follower adds a job that reacts to events instead of the clock; its links name
// predecessors by Id(), so a predecessor is added first. What the program did is then judged by
// its exit code, its two output streams and the files it wrote.
class ChainProgramTest : public ProgramTest {
protected:
    static TScheduledJob& Follower(TJobStorage& storage, const std::string& title,
                                   const std::vector<TChainLink>& links, bool afterAll = true) {
        TScheduledJob& job = AddJob(storage, title, "true");
        job.Frequency = frEvent;
        job.Events.AfterAll = afterAll;
        SetChainLinks(job.Events, links);
        return job;
    }
};

TEST_F(ChainProgramTest, ListShowsTheEventsAndTheNextRunByEvent) {
    TJobStorage storage;
    TScheduledJob& backup = AddWindowJob(storage, 60);
    Follower(storage, "Bericht", {{backup.Id(), coSucceeded}});
    // No job in the storage has this id, so the list has no title to show and must report the
    // missing predecessor instead.
    Follower(storage, "Aufräumen", {{"gelöscht", coEnded}});
    storage.SaveToFile(JobFile());

    const TProgramResult table = Run({"--list"});
    EXPECT_EQ(table.ExitCode, 0) << table.Err.toStdString();
    const QStringList lines = table.Out.split('\n', Qt::SkipEmptyParts);
    // One heading and three jobs in storage order, so lines[2] is "Bericht" and lines[3] is
    // "Aufräumen". The assertion stops the test before an index could run past the end.
    ASSERT_EQ(lines.size(), 4) << table.Out.toStdString();
    EXPECT_TRUE(lines[2].contains("nach Aufgabe \"Sicherung\" (erfolgreich)")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains("bei Ereignis")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains("Vorgänger fehlt")) << lines[3].toStdString();

    const QJsonArray rows = QJsonDocument::fromJson(Run({"--list", "--json"}).Out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 3);
    // The JSON has no heading row, so the job at lines[2] of the table is rows[1] here.
    const QJsonObject report = rows[1].toObject();
    EXPECT_EQ(report["schedule"].toString(), "nach Aufgabe \"Sicherung\" (erfolgreich)");
    EXPECT_EQ(report["nextRunReason"].toString(), "event");
    // The moment of an event cannot be known beforehand; the reason "event" tells this null from
    // that of a job that never runs.
    EXPECT_TRUE(report["nextRun"].isNull());
}

// systemd starts a follower from its predecessor's service where it can; for the rest the follower's service
// says why, and so does a line on standard error.
TEST_F(ChainProgramTest, SystemdExportStartsFollowersFromThePredecessorsService) {
    TJobStorage storage;
    TScheduledJob& backup = AddWindowJob(storage, 60);
    TScheduledJob& sync = AddJob(storage, "Abgleich", "true");
    sync.Frequency = frStartUp;
    Follower(storage, "Bericht", {{backup.Id(), coSucceeded}});
    // With afterAll false one predecessor is enough, which systemd can express: a failed backup
    // starts "Alarm" through OnFailure=, and the end of "Abgleich" starts it whatever the result.
    Follower(storage, "Alarm", {{backup.Id(), coFailed}, {sync.Id(), coEnded}}, false);
    // This one waits for both predecessors, so neither service may start it on its own.
    Follower(storage, "Beide", {{backup.Id(), coSucceeded}, {sync.Id(), coSucceeded}});
    // No links here: the job hangs on the network event alone, set through the reference that
    // Follower returns.
    Follower(storage, "Netz", {}).Events.OnNetwork = true;
    Follower(storage, "Anmeldung", {}).Events.OnLogOn = true;
    storage.SaveToFile(JobFile());

    const TProgramResult result = Run({"--export-systemd", Path("units")});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const std::string backupService = ReadFile(Path("units/velmorcron-sicherung.service").toStdString());
    EXPECT_NE(
        backupService.find("\n[Unit]\n# Die Aufgaben, die dieser folgen (OnSuccess= seit systemd 249)\n"
                           "OnSuccess=velmorcron-bericht.service\nOnFailure=velmorcron-alarm.service\n"),
        std::string::npos)
        << backupService;
    const std::string syncService = ReadFile(Path("units/velmorcron-abgleich.service").toStdString());
    // coEnded covers success and failure, so the same unit has to appear under both directives.
    EXPECT_NE(syncService.find("OnSuccess=velmorcron-alarm.service\nOnFailure=velmorcron-alarm.service\n"),
              std::string::npos)
        << syncService;
    EXPECT_EQ(backupService.find("beide"), std::string::npos);
    // The service is written all the same and carries the reason as a comment, so it can still be
    // started by hand.
    const std::string both = ReadFile(Path("units/velmorcron-beide.service").toStdString());
    EXPECT_NE(
        both.find("# Nicht übertragbar: systemd startet einen Dienst nach einem seiner Vorgänger, nicht "
                  "erst nach allen\n"),
        std::string::npos)
        << both;
    EXPECT_TRUE(result.Err.contains(QString::fromUtf8("Aufgabe „Beide“ (velmorcron-beide): systemd startet")))
        << result.Err.toStdString();
    EXPECT_TRUE(
        result.Err.contains(QString::fromUtf8("Aufgabe „Netz“ (velmorcron-netz): systemd startet keinen "
                                              "Dienst beim Aufbau einer Netzwerkverbindung")))
        << result.Err.toStdString();
    EXPECT_TRUE(
        result.Err.contains(QString::fromUtf8("Aufgabe „Anmeldung“ (velmorcron-anmeldung): systemd startet "
                                              "keinen Dienst beim Entsperren des Bildschirms")))
        << result.Err.toStdString();
    // The only link of "Bericht" was carried over in full, so standard error has nothing to say
    // about it.
    EXPECT_FALSE(result.Err.contains("velmorcron-bericht")) << result.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("units/velmorcron-bericht.timer")));

    // The expectations above have run by now; only the check by systemd's own tool is left out
    // where it is not installed.
    if (QStandardPaths::findExecutable("systemd-analyze").isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    // All units go into one call because the OnSuccess= and OnFailure= lines refer to other units
    // of this list. Only "Sicherung" runs by the clock and brings a timer.
    QStringList units;
    for (const char* name : {"sicherung.service", "sicherung.timer", "abgleich.service", "bericht.service",
                             "alarm.service", "beide.service", "netz.service", "anmeldung.service"})
        units << Path(QStringLiteral("units/velmorcron-") + QLatin1String(name));
    verify.start("systemd-analyze", QStringList{"verify"} + units);
    // The exit code means something only once the process has ended, hence an assertion and not an
    // expectation.
    ASSERT_TRUE(verify.waitForFinished(60000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
}

TEST_F(ChainProgramTest, KubernetesExportSaysItCannotExpressEvents) {
    TJobStorage storage;
    TScheduledJob& backup = AddWindowJob(storage, 60);
    Follower(storage, "Bericht", {{backup.Id(), coSucceeded}});
    storage.SaveToFile(JobFile());
    const TProgramResult result = Run({"--export-kubernetes", Path("k8s"), "--image", "debian:12"});
    EXPECT_TRUE(result.Err.contains(QString::fromUtf8(
        "Aufgabe „Bericht“ (velmorcron-bericht): ein Kubernetes-CronJob kann keine Ereignisse ausdrücken")))
        << result.Err.toStdString();
}

} // namespace
} // namespace vmc::test
