// Loading and saving a job file of 10,000 varied jobs, beside pugixml's bare parse of the same file.
#include "vmc_atomicfile.h"
#include "vmc_jobfile.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace vmc;

constexpr int JobCount = 10000;

void FillJob(TScheduledJob& job, int i) {
    job.Active = i % 3 != 0;
    job.Title = "Aufgabe Nr. " + std::to_string(i) + (i % 7 == 0 ? " & <Sicherung>" : "");
    job.Command = "/usr/local/bin/werkzeug-" + std::to_string(i % 50);
    job.Parameters = i % 2 ? "--alles --ziel \"/srv/sicherung\"" : "";
    job.Directory = "/home/anwender/arbeit";
    job.Hidden = i % 2 == 0;
    job.CaptureOutput = i % 4 == 0;
    job.Frequency = static_cast<TScheduleFrequency>(i % 5);
    job.WeekDays = TWeekDays(static_cast<uint8_t>(i % 128));
    job.WeekDay = static_cast<TWeekDay>(i % 7);
    job.SetLastRun(i % 5 ? EncodeDateTime(2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, i % 1000)
                         : 0);
    job.DateTime = EncodeTime(i % 24, (i * 7) % 60, 0);
    job.StartTime = EncodeTime(8, 0, 0);
    job.EndTime = EncodeTime(18, 0, 0);
    job.Interval = static_cast<uint16_t>(1 + i % 120);
    job.Day = i % 37 - 5;
    job.MaxTimeOut = i % 3 ? 0 : 30;
    job.SuccessMail.Subject = "[velmorCron] Aufgabe erfolgreich ausgeführt";
    job.FailureMail.Subject = "[velmorCron] Aufgabe nicht oder fehlerhaft ausgeführt";
    job.FailureMail.Enabled = i % 2 == 1;
    job.FailureMail.Recipient = "admin@example.org;ops@example.org";
    if (i % 10 == 0)
        job.FailureMail.Attachments = {"/var/log/werkzeug.log", "", "/tmp/bericht.txt"};
}

struct TFixture {
    std::filesystem::path Folder;
    std::string Path;
    std::string Text;

    TFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vmc-bench-XXXXXX").string();
        Folder = ::mkdtemp(pattern.data());
        Path = (Folder / "velmorCron.xml").string();
        TJobStorage storage;
        storage.SmtpHost = "mail.example.org";
        for (int i = 0; i < JobCount; ++i)
            FillJob(*storage.JobList().Add(), i);
        storage.SaveToFile(Path);
        Text = ReadWholeFile(Path);
    }
    ~TFixture() { std::filesystem::remove_all(Folder); }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_PugixmlBareParse(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    for (auto _ : state) {
        const std::string text = ReadWholeFile(path);
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Fixture().Text.size()));
}

void BM_LoadJobFile(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    for (auto _ : state) {
        TJobStorage storage;
        storage.LoadFromFile(path);
        benchmark::DoNotOptimize(storage.JobList().Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Fixture().Text.size()));
}

// Writing the document and putting it on disk, without the flush to disk, which measures the device.
void BM_WriteJobDocument(benchmark::State& state) {
    TJobStorage storage;
    storage.LoadFromFile(Fixture().Path);
    const std::string out = (Fixture().Folder / "geschrieben.xml").string();
    for (auto _ : state) {
        const std::string text = WriteJobDocument(storage);
        FILE* f = std::fopen(out.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Fixture().Text.size()));
}

// The whole save with backup, temporary file, flush to disk and rename.
void BM_SaveJobFile(benchmark::State& state) {
    TJobStorage storage;
    storage.LoadFromFile(Fixture().Path);
    storage.SetFileName((Fixture().Folder / "gespeichert.xml").string());
    for (auto _ : state)
        storage.Save();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Fixture().Text.size()));
}

} // namespace

BENCHMARK(BM_PugixmlBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJobFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJobDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJobFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
