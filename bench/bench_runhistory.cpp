// The run history's file: one run recorded, as the worker did at the end of each run and as it does now
// from its start to its end, and the last results of 1,000 jobs read at start from a history of 1,000,000
// runs.
#include "vmc_historydb.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace vmc {
namespace {

constexpr int JobCount = 1000;
constexpr int RunCount = 1'000'000;
constexpr int Batch = 10'000;

// Run i of a history whose jobs take turns, one run a few seconds apart, with outcomes of every kind.
TRunRecord SampleRun(int i) {
    static const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-80);
    TRunRecord run;
    run.FTitle = QStringLiteral("Aufgabe %1").arg(i % JobCount);
    run.FProgram = QStringLiteral("/usr/local/bin/sicherung");
    run.FTrigger = static_cast<TRunTrigger>(i % 4);
    run.FStartUtc = first.addSecs(i * 6LL);
    run.FEndUtc = run.FStartUtc.addMSecs(1500 + i % 3000);
    run.FExitCode = i % 11 == 0 ? 3 : 0;
    run.FOutputLines = i % 40;
    run.FFirstOutput = QStringLiteral("Sicherung begonnen\nDateien: %1").arg(i);
    run.FMail = QStringLiteral("nicht verlangt");
    return run;
}

void BM_RecordRun(benchmark::State& state) {
    QTemporaryDir dir;
    THistoryDb db(dir.filePath("velmorCron.db").toStdString());
    QVector<TRunRecord> run{SampleRun(1)};
    for (auto _ : state)
        db.Insert(run);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordRun)->Unit(benchmark::kMicrosecond);

// One run as the program records it now: its open row as its program starts, completed at its end.
void BM_RecordRunFromStartToEnd(benchmark::State& state) {
    QTemporaryDir dir;
    THistoryDb db(dir.filePath("velmorCron.db").toStdString());
    TRunRecord started = SampleRun(1);
    started.FJobId = QStringLiteral("8d6f1a4e-5b1c-4d7e-9a4f-2c3b1d0e9f87");
    int i = 0;
    for (auto _ : state) {
        started.FStartUtc = started.FStartUtc.addSecs(60);
        TRunRecord open = started;
        open.FEndUtc = open.FStartUtc;
        db.InsertOpen(open);
        QVector<TRunRecord> ended{started};
        ended.front().FEndUtc = started.FStartUtc.addMSecs(1500 + ++i % 3000);
        db.Insert(ended);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordRunFromStartToEnd)->Unit(benchmark::kMicrosecond);

// Made once for the program: filling it takes far longer than the reads measured.
const std::string& MillionRunFile() {
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string file = dir.filePath("velmorCron.db").toStdString();
        THistoryDb db(file);
        QVector<TRunRecord> batch;
        batch.reserve(Batch);
        for (int i = 0; i < RunCount; ++i) {
            batch.push_back(SampleRun(i));
            if (batch.size() == Batch) {
                db.Insert(batch);
                batch.clear();
            }
        }
        return file;
    }();
    return path;
}

// The whole start: the file opened as the program opens it, then the last run of every job read.
void BM_LoadLastResults(benchmark::State& state) {
    const std::string& file = MillionRunFile();
    for (auto _ : state) {
        THistoryDb db(file);
        const QVector<TRunRecord> last = db.LastRuns();
        if (last.size() != JobCount)
            state.SkipWithError("not every job has its last result");
        benchmark::DoNotOptimize(last.data());
    }
    state.counters["jobs"] = JobCount;
    state.counters["runs"] = RunCount;
}
BENCHMARK(BM_LoadLastResults)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vmc
