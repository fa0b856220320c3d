// The daemon: the program's modes without a window, for servers. It links neither widgets nor the
// graphical part of Qt, so it starts where no desktop is installed.
#include "vmc_cli.h"
#include "vmc_clock.h"
#include "vmc_filelimit.h"
#include "vmc_paths.h"

#include <optional>

int main(int argc, char** argv) {
    vmc::SetProgramStartTime(vmc::Now());
    vmc::RaiseOpenFileLimit();
    // Beside the window's program, the daemon works on the same job file, log and history.
    vmc::NameDataFilesAfter("velmorCron");
    // Without a window to fall back to, every command line ends in a mode's exit code.
    return vmc::RunWithoutWindow(argc, argv, vmc::TCliProgram::Daemon).value();
}
