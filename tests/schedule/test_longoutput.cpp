// A job that prints 50 MB, on a real event loop with the scheduler's own timer: while the completion
// writes its lines to the log, the event loop keeps turning and a job that comes due meanwhile starts,
// and the log file ends up with every line in order, the other job's outcome after them. The other job
// comes due as the big run ends. Its start line comes before the big run's outcome when that completion
// came just before a tick and waited for the tick's starts, and after the output otherwise, as anything
// logged while the output is written comes after it.
#include "vmc_clock.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace vmc;

namespace {

constexpr int OutputLines = 800000; // 64 bytes each
constexpr const char* LinePattern = "Zeile %07.0f mit Text, damit jede Zeile 64 Bytes lang wird ...";
// The old completion held the event loop for more than five seconds at 50 MB; a slice takes a few
// milliseconds, so this bound leaves room for a busy machine.
constexpr qint64 MaxLoopGapMSecs = 1000;

std::string OutputLine(int n) {
    char line[80];
    std::snprintf(line, sizeof line, LinePattern, static_cast<double>(n));
    return line;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TScheduledJob& ShellJob(TJobStorage& storage, const std::string& title, const std::string& script) {
    TScheduledJob& job = *storage.JobList().Add();
    job.Title = title;
    job.Command = "/bin/sh";
    job.Parameters = "-c '" + script + "'";
    return job;
}

} // namespace

TEST(LongOutput, TheWindowAndTheTicksGoOnWhileFiftyMegabytesAreLogged) {
    QTemporaryDir dir;
    SetProgramFileForTests(dir.filePath("velmorCron").toStdString());
    TManualClock clock(EncodeDateTime(2026, 3, 5, 10, 0, 0));
    TClockOverride clockOverride(clock);
    TJobStorage storage;
    storage.SetFileName(JobFilePath());
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    {
        TScheduler scheduler(storage);
        scheduler.EventLog().SetDebugOutput(devNull);
        TScheduledJob& big = ShellJob(
            storage, "viel", std::string("seq -f \"") + LinePattern + "\" 1 " + std::to_string(OutputLines));
        big.CaptureOutput = true;
        big.Active = false; // started below, never by a tick
        // The other job comes due 10 ms after now on a clock that stands still, so the scheduler looks
        // every 10 ms; the completion below moves the clock on.
        TScheduledJob& other = ShellJob(storage, "zwischendurch", "exit 0");
        other.Active = true;
        other.Frequency = frOnce;
        other.DateTime = FromMSecs(ToMSecs(clock.Now()) + 10);
        scheduler.SetSchedulerActive(true);
        scheduler.EnableWatchdog();

        QElapsedTimer sinceBeat;
        qint64 longestGap = 0;
        QTimer beat;
        beat.setInterval(10);
        bool bigReported = false, otherStarted = false, otherStartedFirst = false, otherReported = false;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceBeat.restart());
            if (!otherStarted && other.LastRun() != 0) {
                otherStarted = true;
                otherStartedFirst = !bigReported;
            }
        });
        QObject::connect(&scheduler.Engine(), &TJobEngine::JobDone, [&](const QString& id) {
            if (id.toStdString() == big.Id())
                clock.AdvanceMSecs(10);
        });
        QObject::connect(&scheduler, &TScheduler::RunReported, [&](const QString& id) {
            bigReported = bigReported || id.toStdString() == big.Id();
            otherReported = otherReported || id.toStdString() == other.Id();
        });
        sinceBeat.start();
        beat.start();
        scheduler.Engine().Run(big);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bigReported && otherReported; }, 120000));
        beat.stop();
        EXPECT_LE(longestGap, MaxLoopGapMSecs);
        EXPECT_TRUE(otherStartedFirst) << "the other job ran only after the output was logged";
    }
    ::close(devNull);

    const std::string stamp = "05.03.2026 10:00:00,000 [INFO] ";
    const std::string later = "05.03.2026 10:00:00,010 [INFO] ";
    std::string output;
    for (int n = 1; n <= OutputLines; ++n)
        output += " > " + OutputLine(n) + "\r\n";
    const std::string begun =
        stamp + "Aufgabenplaner aktiviert.\r\n" + stamp + "Aufgabe \"viel\" gestartet.\r\n";
    const std::string bigEnd = "Aufgabe \"viel\" beendet mit Ergebnis 0\r\n";
    const std::string otherStart = later + "Aufgabe \"zwischendurch\" gestartet.\r\n";
    const std::string otherEnd = later + "Aufgabe \"zwischendurch\" beendet mit Ergebnis 0\r\n";
    // The big run's completion is handled before the clock moves on, unless it waited for the tick.
    const std::string waited = begun + otherStart + later + bigEnd + output + otherEnd;
    const std::string handled = begun + stamp + bigEnd + output + otherStart + otherEnd;
    const std::string file = ReadWholeFile(DataFilePath(".log"));
    const auto [differs, unused] = std::mismatch(file.begin(), file.end(), waited.begin(), waited.end());
    EXPECT_TRUE(file == waited || file == handled)
        << "log file of " << file.size() << " bytes instead of " << waited.size()
        << ", first difference from the order after a wait at byte " << (differs - file.begin()) << ": "
        << file.substr(static_cast<size_t>(differs - file.begin()), 80);
    SetProgramFileForTests("");
}
