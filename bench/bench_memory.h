// The resident memory of the benchmark process, as the system counts it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>

inline int64_t ResidentBytes() {
    int64_t pages = 0;
    int64_t resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}
