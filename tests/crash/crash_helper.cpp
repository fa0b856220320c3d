// A small program that crashes on purpose under the crash reporter. Arguments: the report folder, the
// marker file, "restart" or "stay", then any further arguments, which a restart must keep. The first start
// writes "start" to the marker and crashes; a start after a restart writes "again" and its arguments.
#include "vmc_crashreport.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    vmc::InstallCrashReporter(argc, argv, argv[1], 0);
    if (std::strcmp(argv[3], "restart") == 0)
        vmc::ConfigureCrashReporter({.AutoRestart = 1});
    std::ifstream seen(argv[2]);
    if (seen.good()) {
        std::ofstream marker(argv[2], std::ios::app);
        marker << "again";
        for (int i = 4; i < argc; ++i)
            marker << ' ' << argv[i];
        marker << '\n';
        return 0;
    }
    std::ofstream(argv[2]) << "start\n";
    volatile int* nowhere = nullptr;
    return *nowhere;
}
