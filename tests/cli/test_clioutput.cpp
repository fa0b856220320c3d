// A run's output on the terminal: the lines of a recorded run with their times from the history, an
// earlier run, and a run under way in another copy followed until it ends.
#include "program_fixture.h"

#include <QRegularExpression>

namespace vmc::test {
namespace {

const QRegularExpression TimedLine(R"(^\d\d:\d\d:\d\d\.\d\d\d  )");

QStringList LinesOf(const QString& out) {
    return out.split(u'\n', Qt::SkipEmptyParts);
}

TEST_F(ProgramTest, OutputShowsTheLinesOfTheLastOrAnEarlierRunWithTheirTimes) {
    TJobStorage storage;
    AddJob(storage, "Sicherung", "echo \"Lauf $(cat zaehler 2>/dev/null)\"; echo x >> zaehler; echo fertig");
    storage.SaveToFile(JobFile());
    ASSERT_EQ(Run({"--run", "Sicherung", "--record"}).ExitCode, 0);
    ASSERT_EQ(Run({"--run", "Sicherung", "--record"}).ExitCode, 0);

    const TProgramResult last = Run({"--output", "Sicherung"});
    EXPECT_EQ(last.ExitCode, 0) << last.Err.toStdString();
    const QStringList lines = LinesOf(last.Out);
    ASSERT_EQ(lines.size(), 2) << last.Out.toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(TimedLine.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[0].endsWith("  Lauf x")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("  fertig"));

    const TProgramResult earlier = RunDaemon({"--output", "Sicherung", "--run", "1"});
    EXPECT_EQ(earlier.ExitCode, 0) << earlier.Err.toStdString();
    EXPECT_TRUE(LinesOf(earlier.Out).value(0).endsWith("  Lauf ")) << earlier.Out.toStdString();

    const TProgramResult none = Run({"--output", "Sicherung", "--run", "2"});
    EXPECT_EQ(none.ExitCode, 2);
    EXPECT_TRUE(none.Err.contains("keinen 2. Lauf vor ihrem letzten")) << none.Err.toStdString();
    EXPECT_EQ(Run({"--output", "Fehlt"}).ExitCode, 2);
}

// The copy that runs the job writes its lines as they come; the follower prints each before the next is
// written and ends with the run.
TEST_F(ProgramTest, OutputFollowsARunUnderWayInAnotherCopyUntilItEnds) {
    TJobStorage storage;
    AddJob(storage, "Langsam", "echo eins; while [ ! -e weiter ]; do sleep 0.05; done; echo zwei");
    storage.SaveToFile(JobFile());
    QProcess runner;
    Start(runner, {"--run", "Langsam"});
    QString runnerOut;
    ASSERT_TRUE(WaitForOutput(runner, runnerOut, "gestartet")) << runnerOut.toStdString();

    QProcess follower;
    Start(follower, {"--output", "Langsam", "--follow"});
    QString out;
    ASSERT_TRUE(WaitForOutput(follower, out, "  eins\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("zwei"));
    EXPECT_EQ(follower.state(), QProcess::Running) << "the run is still under way";

    QFile(Path("weiter")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitForOutput(follower, out, "  zwei\n")) << out.toStdString();
    ASSERT_TRUE(follower.state() == QProcess::NotRunning || follower.waitForFinished(10000))
        << "the follower ends with the run";
    EXPECT_EQ(follower.exitCode(), 0);
    EXPECT_EQ(LinesOf(out).size(), 2) << out.toStdString();
    ASSERT_TRUE(runner.state() == QProcess::NotRunning || runner.waitForFinished(10000));
    EXPECT_TRUE(QDir(Path("velmorCron.running")).isEmpty()) << "the file of the run is gone with it";

    const TProgramResult idle = Run({"--output", "Langsam", "--follow"});
    EXPECT_TRUE(idle.Err.contains("läuft gerade nicht")) << idle.Err.toStdString();
}

} // namespace
} // namespace vmc::test
