// How the program starts other programs: in a process group of their own, with the signals a fresh
// program expects (the scheduler's blocked or ignored ones are not inherited), and with the standard
// streams given.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vmc {

// Owns the spawn attributes and file actions for one start.
class TSpawnSetup {
public:
    TSpawnSetup();
    ~TSpawnSetup();
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    void ChangeDirectory(const std::string& dir);
    void InputFrom(int fd);
    // Standard output, and standard error unless it stays the program's own.
    void OutputTo(int fd, bool withErrors = true);
    // The error number, 0 on success. Without a "/" the program is looked up in PATH.
    int Spawn(const std::vector<std::string>& arguments, pid_t& pid);

private:
    posix_spawnattr_t FAttr;
    posix_spawn_file_actions_t FActions;
};

// The exit code of a wait status, or 128 + the signal number for a process ended by a signal.
int ExitCodeOf(int status);

// The system's text for an error number, as a start that failed reports it.
std::string SystemErrorText(int error);

} // namespace vmc
