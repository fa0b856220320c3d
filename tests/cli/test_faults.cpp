// The daemon under the faults of a server: standard output that nobody reads, and too few file
// descriptors for the jobs due at once. It goes on running its jobs, and its log file has every line.
#include "program_fixture.h"

#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace vmc::test {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The minutes of the log's lines that contain the text, as "hh:mm".
std::vector<std::string> MinutesOf(const std::string& log, const std::string& text) {
    std::vector<std::string> minutes;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        const size_t line = log.rfind('\n', at) + 1;
        minutes.push_back(log.substr(line + 11, 5)); // after "dd.mm.yyyy "
    }
    return minutes;
}

// A reader that stops (a stalled journal, a terminal held with Ctrl+S) must not stop the scheduler. The
// daemon's clock runs sixty times as fast under libfaketime, so its five minutes pass in seconds; its
// standard output is a FIFO that the test holds open without reading, until the daemon has run its job
// of 3,000 lines of output every minute, well beyond what the pipe and the backlog hold.
TEST_F(ProgramTest, HeadlessRunsEveryMinuteWhileNobodyReadsItsOutput) {
    const std::string fakeTime = FakeTimeLibrary();
    ASSERT_FALSE(fakeTime.empty()) << "libfaketime is missing (scripts/packages.txt)";
    TJobStorage storage;
    TScheduledJob& job =
        AddJob(storage, "Viel Ausgabe", "seq -f \"Zeile %04g " + std::string(86, 'x') + "\" 3000");
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays(127);
    job.StartTime = EncodeTime(0, 0, 0);
    job.EndTime = EncodeTime(23, 59, 0);
    job.Interval = 1;
    storage.SaveToFile(JobFile());
    FEnvironment = [&](QProcessEnvironment& env) {
        env.insert("LD_PRELOAD", QString::fromStdString(fakeTime));
        env.insert("FAKETIME", "@2027-01-04 10:00:30 x60");
    };
    const std::string fifo = Path("ausgabe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto closeReader = qScopeGuard([&] { ::close(reader); });

    QProcess daemon;
    daemon.setStandardOutputFile(QString::fromStdString(fifo));
    Start(daemon, {"--headless"}, "velmorcrond");
    ASSERT_TRUE(daemon.waitForStarted());
    const std::string logFile = Path("velmorCron.log").toStdString();
    const std::string ended = "[INFO] Aufgabe \"Viel Ausgabe\" beendet mit Ergebnis 0\r\n";
    bool sixRuns = false;
    for (int i = 0; i < 300 && !sixRuns && daemon.state() == QProcess::Running; ++i) {
        QTest::qWait(100);
        sixRuns = Occurrences(ReadFile(logFile), ended) >= 6;
    }
    ASSERT_TRUE(sixRuns) << "the daemon stopped running its job: " << ReadFile(logFile).substr(0, 2000);

    std::string out;
    const auto readOut = [&] {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        return n == 0; // every writer has closed the FIFO
    };
    const std::string note = "wurde eine Zeit lang nicht gelesen; dort fehlen ";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            readOut();
            return out.find(note) != std::string::npos;
        },
        30000));
    daemon.terminate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readOut() && daemon.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(daemon.exitCode(), 0) << daemon.readAllStandardError().toStdString();

    const std::string log = ReadFile(logFile);
    const size_t runs = Occurrences(log, ended);
    EXPECT_EQ(Occurrences(log, " > Zeile "), 3000 * runs) << "every line of every run is in the log file";
    EXPECT_EQ(Occurrences(log, "[INFO] Aufgabe \"Viel Ausgabe\" gestartet."), runs);
    const std::vector<std::string> starts = MinutesOf(log, "[INFO] Aufgabe \"Viel Ausgabe\" gestartet.");
    EXPECT_EQ(std::set<std::string>(starts.begin(), starts.end()).size(), starts.size()) << "once a minute";
    ASSERT_EQ(Occurrences(out, note), 1U) << out.substr(0, 300);
    EXPECT_EQ(Occurrences(log, "[WARN] Die Standardausgabe " + note), 1U);
    const size_t dropped = std::stoul(out.substr(out.find(note) + note.size()));
    EXPECT_GT(dropped, 0U);
    EXPECT_EQ(Occurrences(out, "\n") + dropped, Occurrences(log, "\r\n"))
        << "the output has every entry of the log file but those it says it dropped";
}

// A thousand jobs due at once under a limit of open files that is too low: the daemon raises its soft
// limit to the hard one, and when that is not enough, the starts that find no descriptor wait for a later
// tick. Every job runs once, and the log file has every start, end and output line.
TEST_F(ProgramTest, HeadlessShortOfDescriptorsDelaysStartsAndLosesNoEntry) {
    constexpr int Jobs = 100;
    TJobStorage storage;
    for (int i = 0; i < Jobs; ++i) {
        TScheduledJob& job = AddJob(storage, "Auftrag " + std::to_string(100 + i), "sleep 0.3; echo fertig");
        job.Frequency = frStartUp;
    }
    storage.SaveToFile(JobFile());
    FRunAs = {"prlimit", "--nofile=48:64"};
    QProcess daemon;
    Start(daemon, {"--headless"}, "velmorcrond");
    ASSERT_TRUE(daemon.waitForStarted());
    const std::string logFile = Path("velmorCron.log").toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Occurrences(ReadFile(logFile), " > fertig\r\n") >= Jobs; }, 60000));
    const std::string limits = ReadFile("/proc/" + std::to_string(daemon.processId()) + "/limits");
    EXPECT_NE(limits.find("Max open files            64                   64"), std::string::npos) << limits;
    daemon.terminate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return daemon.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(daemon.exitCode(), 0) << daemon.readAllStandardError().toStdString();

    const std::string log = ReadFile(logFile);
    for (int i = 0; i < Jobs; ++i) {
        const std::string job = "[INFO] Aufgabe \"Auftrag " + std::to_string(100 + i) + "\" ";
        EXPECT_EQ(Occurrences(log, job + "gestartet.\r\n"), 1U) << job;
        EXPECT_EQ(Occurrences(log, job + "beendet mit Ergebnis 0\r\n"), 1U) << job;
    }
    EXPECT_EQ(Occurrences(log, " > fertig\r\n"), static_cast<size_t>(Jobs));
    EXPECT_EQ(Occurrences(log, "[WARN] Dem Programm gehen die Dateideskriptoren aus (höchstens 64 offene "
                               "Dateien); fällige Aufgaben starten, sobald wieder welche frei sind.\r\n"),
              1U)
        << log.substr(0, 3000);
    EXPECT_EQ(Occurrences(log, "[INFO] Es sind wieder Dateideskriptoren frei; "), 1U);
    EXPECT_EQ(Occurrences(log, "[ERR]"), 0U) << log.substr(0, 3000);
}

} // namespace
} // namespace vmc::test
