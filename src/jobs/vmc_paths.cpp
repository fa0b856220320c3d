/*
 * Derives each data file's path from the running program: DataFolder supplies the folder,
 * DataFilePath the name with its extension exchanged. Nothing is cached, so an override takes
 * effect with the next call. PathMutex guards the two overrides, which are empty when unset; it is
 * not recursive, so it must be released before calling another function that locks it.
 */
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
std::string DataFileNameOverride;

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

void SetProgramFileForTests(std::string path) {
    std::lock_guard lock(PathMutex);
    ProgramFileOverride = std::move(path);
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
    if (!own.empty() && ::access(own.c_str(), W_OK) == 0)
        return own.string();
    const std::string folder = UserDataFolder();
    std::error_code ec;
    fs::create_directories(folder, ec); // a failure shows later, as an error writing the file itself
    return folder;
}

std::string DataFilePath(std::string_view extension) {
    std::string name;
    {
        std::lock_guard lock(PathMutex);
        name = DataFileNameOverride;
    }
    // Only the name can be overridden here; DataFolder below still goes by ProgramFile.
    if (name.empty())
        name = fs::path(ProgramFile()).filename().string();
    return (fs::path(DataFolder()) / ChangeFileExt(name, extension)).string();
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
