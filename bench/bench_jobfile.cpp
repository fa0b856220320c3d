// Loading and saving a job file of 10,000 varied jobs, beside pugixml's bare parse of the same file with the
// same options, each with the highest point its heap reached.
#include "bench_jobs.h"
#include "vmc_atomicfile.h"
#include "vmc_jobfile.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <string>

namespace {

using namespace vmc;

constexpr int JobCount = 10000;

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

// The heap in use and its highest point since the last reset, counted at every allocation of the
// program and of pugixml, so that a peak that lasts only a moment is seen too.
struct THeapCount {
    std::atomic<int64_t> InUse{0};
    std::atomic<int64_t> Peak{0};

    void* Allocate(size_t size) {
        void* p = std::malloc(size);
        if (!p)
            return nullptr;
        const int64_t now = InUse += static_cast<int64_t>(::malloc_usable_size(p));
        int64_t peak = Peak.load();
        while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
        }
        return p;
    }
    void Free(void* p) {
        if (!p)
            return;
        InUse -= static_cast<int64_t>(::malloc_usable_size(p));
        std::free(p);
    }
    void ResetPeak() { Peak = InUse.load(); }
};

THeapCount Heap;

void* CountedAllocate(size_t size) {
    return Heap.Allocate(size);
}
// Not inlined into the replaced operator delete, where the compiler would take the free for a mismatch.
[[gnu::noinline]] void CountedFree(void* p) {
    Heap.Free(p);
}

// How far the heap rose above where it stood before, as a multiple of the file's size.
double PeakPerFileSize(int64_t before) {
    return static_cast<double>(Heap.Peak - before) / static_cast<double>(Fixture().Text.size());
}

// The file read and parsed in place with the job file's own parse options, the work the load cannot avoid.
void BM_PugixmlBareParse(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    double peak = 0;
    for (auto _ : state) {
        const int64_t before = Heap.InUse;
        Heap.ResetPeak();
        std::string text = ReadWholeFile(path);
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer_inplace(text.data(), text.size(), JobDocumentParseOptions));
        peak = std::max(peak, PeakPerFileSize(before));
    }
    state.counters["peak_heap_per_file_size"] = peak;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Fixture().Text.size()));
}

// The same file read into a job list. Its peak includes the jobs themselves, which stay.
void BM_LoadJobFile(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    double peak = 0;
    for (auto _ : state) {
        TJobStorage storage;
        const int64_t before = Heap.InUse;
        Heap.ResetPeak();
        storage.LoadFromFile(path);
        peak = std::max(peak, PeakPerFileSize(before));
        benchmark::DoNotOptimize(storage.JobList().Count());
    }
    state.counters["peak_heap_per_file_size"] = peak;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Fixture().Text.size()));
}

// The program's own load: the same, plus the search for left-over temporary files and the memory handed
// back to the system afterwards, which the next load then has to fault in again.
void BM_LoadJobFileAndHandBack(benchmark::State& state) {
    for (auto _ : state) {
        TJobStorage storage;
        storage.SetFileName(Fixture().Path);
        storage.Load();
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
BENCHMARK(BM_LoadJobFileAndHandBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJobDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJobFile)->Unit(benchmark::kMillisecond);

void* operator new(size_t size) {
    if (void* p = CountedAllocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
    CountedFree(p);
}

// The allocator keeps what is freed, as a long-running program's heap does; otherwise the buffers of
// every pass would come fresh from the system and page faults, not the work, would decide the figures.
int main(int argc, char** argv) {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    pugi::set_memory_management_functions(CountedAllocate, CountedFree);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
