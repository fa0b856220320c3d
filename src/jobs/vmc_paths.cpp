#include "vmc_paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vmc {
namespace {

std::mutex PathMutex;
std::string ProgramFileOverride;
TTestCopy ProgramCopyOverride = TTestCopy::Portable;
std::string DataFileNameOverride;

// The data files' name before its extension: the program file's, or the one the daemon borrows.
std::string DataFileName() {
    {
        std::lock_guard lock(PathMutex);
        if (!DataFileNameOverride.empty())
            return DataFileNameOverride;
    }
    return fs::path(ProgramFile()).filename().string();
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A CMake build folder, recognised by the cache CMake keeps there, and every folder below it, where the
// test programs are: a developer's files stay in the tree they belong to.
bool InBuildFolder(fs::path folder) {
    for (;; folder = folder.parent_path()) {
        if (Exists(folder / "CMakeCache.txt"))
            return true;
        if (folder == folder.root_path() || !folder.has_parent_path())
            return false;
    }
}

// Only a copy meant to be portable keeps its files beside itself: one under a writable prefix
// (~/.local/bin) must not fill the folder of programs with job files, logs and passwords.
bool IsPortableCopy(const fs::path& folder) {
    {
        std::lock_guard lock(PathMutex);
        if (!ProgramFileOverride.empty() && ProgramCopyOverride == TTestCopy::Portable)
            return true;
    }
    const std::string name = DataFileName();
    return Exists(folder / ChangeFileExt(name, ".xml")) ||
           Exists(folder / ChangeFileExt(name, PortableMarkerExtension)) || InBuildFolder(folder);
}

} // namespace

std::string ProgramFile() {
    {
        std::lock_guard lock(PathMutex);
        if (!ProgramFileOverride.empty())
            return ProgramFileOverride;
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // The bare fallback name has no parent folder, which sends DataFolder to the user's folder.
    return ec ? std::string("velmorCron") : exe.string();
}

void SetProgramFileForTests(std::string path, TTestCopy copy) {
    std::lock_guard lock(PathMutex);
    ProgramFileOverride = std::move(path);
    ProgramCopyOverride = copy;
}

std::string UserDataFolder() {
    // A relative XDG_DATA_HOME is ignored, since it would make the folder depend on the working
    // directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return (fs::path(xdg) / "velmor").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "velmor").string();
}

std::string DataFolder() {
    const fs::path own = fs::path(ProgramFile()).parent_path();
    if (!own.empty() && ::access(own.c_str(), W_OK) == 0 && IsPortableCopy(own))
        return own.string();
    const std::string folder = UserDataFolder();
    std::error_code ec;
    fs::create_directories(folder, ec); // a failure shows later, as an error writing the file itself
    return folder;
}

std::string DataFilePath(std::string_view extension) {
    return (fs::path(DataFolder()) / ChangeFileExt(DataFileName(), extension)).string();
}

void NameDataFilesAfter(std::string programName) {
    std::lock_guard lock(PathMutex);
    DataFileNameOverride = std::move(programName);
}

std::string JobFilePath() {
    return DataFilePath(".xml");
}

std::string JobBackupPath() {
    return DataFilePath(".bak");
}

std::string HistoryFilePath() {
    return DataFilePath(".db");
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    fs::path p{std::string(path)};
    p.replace_extension(std::string(extension));
    return p.string();
}

} // namespace vmc
