// One copy of the program per user: a lock on a file named after the program's instance name in a folder
// where only the user may create files. The system releases it when the process ends, however it ends. The
// window and the copy without a display share it, so they never run the same job file at once; the
// holder's process id stands in the file, so that a second start can name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vmc {

inline constexpr const char* InstanceName = "VELMOR_CRON_V1";

// The lock file: in $XDG_RUNTIME_DIR when that folder is the user's and no one else may write in it,
// otherwise in the user's own data folder (~/.local/share/velmor). Never in a folder others share, such
// as /tmp, where another user could make the file first and hold it.
std::string InstanceLockPath(const std::string& name);

// Whether a copy holds the lock now, found without taking it, and since when: the moment it wrote its
// process id into the file, in milliseconds since 1970 UTC. Nothing when no copy runs.
std::optional<int64_t> InstanceHeldSince(const std::string& name);

class TSingleInstance {
public:
    explicit TSingleInstance(const std::string& name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Another copy holds the lock.
    bool AlreadyRunning() const { return FAlreadyRunning; }
    // The process that holds the lock when another copy runs; 0 when unknown.
    long HolderPid() const { return FHolderPid; }
    // Why the lock could be neither taken nor found held (a lock file of another user, a folder others
    // may write in, no access): then the program must not run. Empty otherwise.
    const std::string& Error() const { return FError; }

private:
    void Take();

    std::string FPath;
    int FFd = -1;
    bool FAlreadyRunning = false;
    long FHolderPid = 0;
    std::string FError;
};

} // namespace vmc
