// libFuzzer target: any bytes as a job file. Loading must never crash, and whatever loads completely must
// be written in a form that loads completely again.
#include "vmc_jobfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The job file lives in memory so that each input costs no disk access.
const std::string& MemoryFilePath() {
    static const std::string path = [] {
        const int fd = memfd_create("jobfile", 0);
        if (fd < 0)
            std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void Store(const uint8_t* data, size_t size) {
    const int fd = std::stoi(MemoryFilePath().substr(MemoryFilePath().rfind('/') + 1));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Store(data, size);
    vmc::TJobStorage storage;
    try {
        storage.LoadFromFile(MemoryFilePath());
    } catch (const vmc::EJobFileError&) {
        return 0;
    }
    if (!storage.LoadComplete())
        return 0;
    vmc::TJobStorage again;
    vmc::ReadJobDocument(again, vmc::WriteJobDocument(storage)); // throws, and so fails, on a value error
    return 0;
}
