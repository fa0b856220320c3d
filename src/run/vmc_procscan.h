// Whether a program is already running, from the system's process list (/proc).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vmc {

// True when a process of the program a job's command starts is running. A process counts when, compared
// with the command's file name (letters A to Z without case), its executable's file name, its process
// name, its argv[0] or, when argv[0] is an interpreter, its script has that name, or when its executable
// is the file the command leads to through symbolic links. A command without "/" is looked up in PATH, a
// relative one in directory when that is given. With testUsers only processes whose owner is named in
// userList (names separated by ";") count; processes whose owner is unknown never do.
bool IsAlreadyRunning(const std::string& command, const std::string& directory, bool testUsers,
                      std::string_view userList);

// The user name of the owner of a process and the host it belongs to; false when it cannot be named.
bool GetProcessOwner(pid_t pid, std::string& user, std::string& domain);

// Whether user is one of the names of a ";"-separated list, without regard to case.
bool UserListContains(std::string_view userList, std::string_view user);

} // namespace vmc
