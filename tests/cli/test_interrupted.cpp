// The daemon killed while a run is under way, as a crash, the OOM killer or a power cut ends it: the job
// file never learns the run's start, which only the history's row written as the program started holds.
// Started again, the daemon closes that row as interrupted and takes the start from it, so the job runs
// next at its following slot and not a second time at once.
#include "case_name.h"
#include "program_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace vmc::test {
namespace {

size_t Occurrences(const QString& text, const QString& part) {
    return static_cast<size_t>(text.count(part));
}

struct TKillCase : TNamedCase {
    // Killed once the start line is on the daemon's output; otherwise a few milliseconds after the job's
    // program began, before the daemon has logged anything of it.
    bool AfterStartLine;
};

class InterruptedRunTest : public ProgramTest, public ::testing::WithParamInterface<TKillCase> {
protected:
    // The daemon's clock starts at the moment given and runs on from there.
    void StartDaemonAt(QProcess& daemon, const QString& moment) {
        FEnvironment = [this, moment](QProcessEnvironment& env) {
            env.insert("LD_PRELOAD", QString::fromStdString(FFakeTime));
            env.insert("FAKETIME", "@" + moment);
        };
        Start(daemon, {"--headless"}, "velmorcrond");
        ASSERT_TRUE(daemon.waitForStarted());
    }

    // What sqlite3 says of the history's rows.
    QString History(const QString& query) const {
        QProcess sqlite;
        sqlite.start("sqlite3", {"-readonly", Path("velmorCron.db"), query});
        EXPECT_TRUE(sqlite.waitForFinished(30000)) << "sqlite3 is in scripts/packages.txt";
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    std::string FFakeTime = FakeTimeLibrary();
};

TEST_P(InterruptedRunTest, RestartClosesTheRunAndDoesNotStartItAgain) {
    ASSERT_FALSE(FFakeTime.empty()) << "libfaketime is missing (scripts/packages.txt)";
    const std::string pidFile = Path("schlaf.pid").toStdString();
    TJobStorage storage;
    // Hourly all day, never run: due at once.
    TScheduledJob& job = AddJob(storage, "Schlaf", "echo $$ > '" + pidFile + "'; exec sleep 5");
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays(127);
    job.StartTime = EncodeTime(0, 0, 0);
    job.EndTime = EncodeTime(23, 59, 0);
    job.Interval = 60;
    storage.SaveToFile(JobFile());
    const auto endSleep = qScopeGuard([&] {
        pid_t pid = 0;
        if (std::ifstream(pidFile) >> pid)
            ::kill(pid, SIGKILL);
    });

    QProcess first;
    StartDaemonAt(first, "2027-01-04 12:00:00");
    if (GetParam().AfterStartLine) {
        QString out;
        ASSERT_TRUE(WaitForOutput(first, out, "[INFO] Aufgabe \"Schlaf\" gestartet."));
    } else {
        for (int i = 0; i < 150'000 && ::access(pidFile.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(::access(pidFile.c_str(), F_OK), 0) << "the job's program did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    first.kill();
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_EQ(first.exitStatus(), QProcess::CrashExit);
    TJobStorage killed;
    ReadJobFile(killed, JobFile());
    ASSERT_EQ(killed.JobList().Items(0)->LastRun(), 0) << "the job file has no run yet";

    QProcess second;
    StartDaemonAt(second, "2027-01-04 12:00:10");
    QString out;
    ASSERT_TRUE(WaitForOutput(second, out, "wurde unterbrochen (Programm beendet).")) << out.toStdString();
    EXPECT_TRUE(out.contains("[WARN] Aufgabe \"Schlaf\" (gestartet 04.01.2027 12:00:0")) << out.toStdString();
    QTest::qWait(2500); // ticks pass that would start the job were it due
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    out += QString::fromUtf8(second.readAllStandardOutput());
    EXPECT_EQ(Occurrences(out, "Aufgabe \"Schlaf\" gestartet."), 0U) << out.toStdString();

    EXPECT_EQ(History("SELECT count(*), exit_code, open FROM runs"), "1|-6|0");
    FEnvironment = [this](QProcessEnvironment& env) {
        env.insert("LD_PRELOAD", QString::fromStdString(FFakeTime));
        env.insert("FAKETIME", "@2027-01-04 12:00:20");
    };
    const TProgramResult list = RunDaemon({"--list", "--json"});
    ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    const QJsonObject row = QJsonDocument::fromJson(list.Out.toUtf8()).array().at(0).toObject();
    EXPECT_EQ(row["lastResult"].toString(), "unterbrochen (Programm beendet)") << list.Out.toStdString();
    EXPECT_TRUE(row["lastRun"].toString().startsWith("2027-01-04T12:00:0")) << list.Out.toStdString();
    EXPECT_TRUE(row["nextRun"].toString().startsWith("2027-01-04T13:00")) << list.Out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kill, InterruptedRunTest,
                         ::testing::Values(TKillCase{{"AfterTheStartLine"}, true},
                                           TKillCase{{"MillisecondsAfterTheStart"}, false}),
                         TCaseName());

} // namespace
} // namespace vmc::test
