// Loading and saving a job file of 10,000 varied jobs, beside pugixml's bare parse of the same file with the
// same options, each with the highest point its heap reached, and the jobs' own size and the resident memory
// the program keeps once it has handed back what the load freed.
#include "bench_jobs.h"
#include "bench_memory.h"
#include "vmc_atomicfile.h"
#include "vmc_jobfile.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace {

using namespace vmc;

constexpr int JobCount = 10000;

struct TFixture {
    std::filesystem::path Folder;
    std::string Path;
    // Only the size: the text itself would stay resident beside the jobs.
    size_t FileSize = 0;

    TFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vmc-bench-XXXXXX").string();
        Folder = ::mkdtemp(pattern.data());
        Path = (Folder / "velmorCron.xml").string();
        TJobStorage storage;
        storage.SmtpHost = "mail.example.org";
        for (int i = 0; i < JobCount; ++i)
            FillJob(*storage.JobList().Add(), i);
        storage.SaveToFile(Path);
        FileSize = std::filesystem::file_size(Path);
    }
    ~TFixture() { std::filesystem::remove_all(Folder); }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// The heap in use and its highest point since the last reset, counted at every allocation of the
// program and of pugixml, so that a peak that lasts only a moment is seen too. Counting costs every
// allocation a few atomic operations, far more for the load's many small blocks than for the parse's few
// large pages: the timed passes run uncounted, and one more pass, untimed, is counted.
struct THeapCount {
    std::atomic<bool> On{false};
    std::atomic<int64_t> InUse{0};
    std::atomic<int64_t> Peak{0};

    void* Allocate(size_t size) {
        void* p = std::malloc(size);
        if (!p || !On)
            return p;
        const int64_t now = InUse += static_cast<int64_t>(::malloc_usable_size(p));
        int64_t peak = Peak.load();
        while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
        }
        return p;
    }
    void Free(void* p) {
        if (p && On)
            InUse -= static_cast<int64_t>(::malloc_usable_size(p));
        std::free(p);
    }
};

THeapCount Heap;

void* CountedAllocate(size_t size) {
    return Heap.Allocate(size);
}
// Not inlined into the replaced operator delete, where the compiler would take the free for a mismatch.
[[gnu::noinline]] void CountedFree(void* p) {
    Heap.Free(p);
}

constexpr double MB = 1024.0 * 1024.0;

struct THeapFigures {
    int64_t Rise = 0; // the highest point above the start
    int64_t Kept = 0; // what stays above the start with the result of the pass
};

// One counted pass; pass returns what stays after it.
template <class TPass> THeapFigures CountedPass(TPass pass) {
    Heap.On = true;
    const int64_t before = Heap.InUse;
    Heap.Peak = before;
    THeapFigures figures;
    {
        [[maybe_unused]] const auto kept = pass();
        figures.Kept = Heap.InUse - before;
        figures.Rise = Heap.Peak - before;
    }
    Heap.On = false;
    return figures;
}

// Heap bytes as a multiple of the file's size.
double PerFileSize(int64_t bytes) {
    return static_cast<double>(bytes) / static_cast<double>(Fixture().FileSize);
}

void CountFileBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Fixture().FileSize));
}

// The file read and parsed in place with the job file's own parse options, the work the load cannot avoid.
void BM_PugixmlBareParse(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    const auto parse = [&] {
        std::string text = ReadWholeFile(path);
        pugi::xml_document doc;
        return doc.load_buffer_inplace(text.data(), text.size(), JobDocumentParseOptions);
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(parse());
    state.counters["peak_heap_per_file_size"] = PerFileSize(CountedPass(parse).Rise);
    CountFileBytes(state);
}

// The same file read into a job list. Its peak includes the jobs themselves, which stay; the transient share
// is what the load needed beyond them. Freeing the jobs afterwards does not belong to loading and is not
// timed.
void BM_LoadJobFile(benchmark::State& state) {
    const std::string& path = Fixture().Path;
    const auto load = [&] {
        auto storage = std::make_unique<TJobStorage>();
        storage->LoadFromFile(path);
        return storage;
    };
    for (auto _ : state) {
        auto storage = load();
        benchmark::DoNotOptimize(storage->JobList().Count());
        state.PauseTiming();
        storage.reset();
        state.ResumeTiming();
    }
    const THeapFigures heap = CountedPass(load);
    state.counters["peak_heap_per_file_size"] = PerFileSize(heap.Rise);
    state.counters["transient_heap_per_file_size"] = PerFileSize(heap.Rise - heap.Kept);
    state.counters["jobs_heap_MB"] = static_cast<double>(heap.Kept) / MB;
    CountFileBytes(state);
}

// The program's own load: the same, plus the search for left-over temporary files and the memory handed
// back to the system afterwards, which the next load then has to fault in again. The resident size is the
// whole benchmark process's with the 10,000 jobs loaded, so it holds no Qt and no window.
void BM_LoadJobFileAndHandBack(benchmark::State& state) {
    int64_t resident = 0;
    for (auto _ : state) {
        TJobStorage storage;
        storage.SetFileName(Fixture().Path);
        storage.Load();
        resident = ResidentBytes();
        benchmark::DoNotOptimize(storage.JobList().Count());
    }
    state.counters["rss_with_jobs_MB"] = static_cast<double>(resident) / MB;
    CountFileBytes(state);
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
    CountFileBytes(state);
}

// The whole save with backup, temporary file, flush to disk and rename.
void BM_SaveJobFile(benchmark::State& state) {
    TJobStorage storage;
    storage.LoadFromFile(Fixture().Path);
    storage.SetFileName((Fixture().Folder / "gespeichert.xml").string());
    for (auto _ : state)
        storage.Save();
    CountFileBytes(state);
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
