// Whether a program is already running, from the system's process list (/proc).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vmc {

// The part of a path after its last "/".
std::string_view FileNamePart(std::string_view path);

// True when a process's executable, by its file-name part or its whole text, equals programName
// (letters A to Z compared without case). With testUsers only processes whose owner is named in
// userList (names separated by ";") count; processes whose owner is unknown never do.
bool IsAlreadyRunning(std::string_view programName, bool testUsers, std::string_view userList);

// The user name of the owner of a process and the host it belongs to; false when it cannot be named.
bool GetProcessOwner(pid_t pid, std::string& user, std::string& domain);

// Whether user is one of the names of a ";"-separated list, without regard to case.
bool UserListContains(std::string_view userList, std::string_view user);

} // namespace vmc
