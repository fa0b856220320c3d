// One copy of the program per user: a lock on a file named after the program's instance name in the
// user's runtime folder. The system releases it when the process ends, however it ends. The window and the
// copy without a display share it, so they never run the same job file at once; the holder's process id
// stands in the file, so that a second start can name it.
#pragma once

#include <string>

namespace vmc {

inline constexpr const char* InstanceName = "VELMOR_CRON_V1";

// The lock file: $XDG_RUNTIME_DIR/VELMOR_CRON_V1, else the temp folder with the user id in the name.
std::string InstanceLockPath(const std::string& name);

class TSingleInstance {
public:
    explicit TSingleInstance(const std::string& name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Another copy holds the lock. A lock file that cannot be opened protects nothing and reports false.
    bool AlreadyRunning() const { return FAlreadyRunning; }
    // The process that holds the lock when another copy runs; 0 when unknown.
    long HolderPid() const { return FHolderPid; }

private:
    int FFd = -1;
    bool FAlreadyRunning = false;
    long FHolderPid = 0;
};

} // namespace vmc
