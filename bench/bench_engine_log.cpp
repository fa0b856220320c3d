// The event log writer: 100,000 entries with the list limited to 1000 rows, each entry written on its own
// to the log file, which stays open, and to the debug output.
#include "vmc_eventlog.h"
#include "vmc_paths.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vmc;

namespace {

constexpr int EntryCount = 100000;

void BM_WriteLog(benchmark::State& state) {
    QTemporaryDir dir;
    // Set before the log is built, so that its file lands in the temporary folder.
    SetProgramFileForTests(dir.path().toStdString() + "/velmorCron");
    const int devNull = ::open("/dev/null", O_WRONLY);
    // Keeps the real stderr, so that it can be put back once the log is destroyed.
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    {
        TEventLog log([] { return 1000; });
        const QString text = QStringLiteral("Aufgabe \"Sicherung\" beendet mit Ergebnis 0");
        for (auto _ : state) {
            for (int i = 0; i < EntryCount; ++i)
                log.WriteLog(static_cast<TLogKind>(i % 4), text);
            // The check expects one row more than the limit of 1000; the log outlives the passes,
            // so the same count must hold after each.
            if (log.Count() != 1001)
                state.SkipWithError("list not trimmed");
        }
    }
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(devNull);
    SetProgramFileForTests({});
    // Counts entries, not passes: three iterations make 300,000 items.
    state.SetItemsProcessed(state.iterations() * EntryCount);
}
BENCHMARK(BM_WriteLog)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
