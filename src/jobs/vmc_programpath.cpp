/*
 * Turns a job's command into a path by string and file checks alone, without starting anything.
 * Absolute and empty commands pass through unchanged, and only a bare name reaches the search in
 * OnPath.
 */
#include "vmc_programpath.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace vmc {
namespace {

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/bin:/usr/bin"; // what starting the program searches then
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry, as between the colons of "/a::/b", stands for the current folder.
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (IsFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        // The last entry has no colon; npos + 1 would wrap to 0 and search the same folder
        // forever.
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    }
    return name;
}

} // namespace

std::string ResolveProgram(const std::string& command, const std::string& directory) {
    const fs::path program(command);
    if (command.empty() || program.is_absolute())
        return command;
    const fs::path inFolder = fs::path(directory) / program;
    if (command.find('/') != std::string::npos)
        return directory.empty() ? command : inFolder.string();
    if (!directory.empty() && IsFile(inFolder))
        return inFolder.string();
    return OnPath(command);
}

} // namespace vmc
