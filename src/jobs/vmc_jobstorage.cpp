// Loading and saving the storage as the job file, with the previous file kept as the backup.
#include "vmc_atomicfile.h"
#include "vmc_jobfile.h"
#include "vmc_paths.h"

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <system_error>

namespace vmc {
namespace {

// The job file as it was becomes the backup. The copy is made under a temporary name and renamed over
// the old backup, so there is always a complete backup; being a new file it is owner-only even when the
// job file was not. The job file itself stays in place until the new one replaces it. Failures only cost
// the new backup.
void KeepBackup(const std::string& path, const std::string& backup) {
    try {
        ReplaceWithTempFile(WriteTempFile(path, ReadWholeFile(path)), backup);
    } catch (const std::system_error&) {
        // no job file yet, or it cannot be read or copied: the previous backup stays
    }
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

void WriteJobFile(const TJobStorage& storage, const std::string& path,
                  const std::function<void()>& beforeReplace) {
    try {
        WriteFileAtomically(path, WriteJobDocument(storage), beforeReplace);
    } catch (const std::system_error& e) {
        throw EJobFileError("Die Aufgabendatei " + Quoted(path) +
                            " konnte nicht gespeichert werden: " + e.code().message());
    }
}

bool FileMissing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

} // namespace

std::string TJobStorage::FileName() const {
    return FFileName.empty() ? JobFilePath() : FFileName;
}

void TJobStorage::Load() {
    // Saves killed midway leave their temporary files; only this program's one instance writes the job file.
    RemoveStaleTempFiles(FileName());
    LoadFromFile(FileName());
}

void TJobStorage::Save() {
    const std::string path = FileName();
    const std::string backup = ChangeFileExt(path, ".bak");
    WriteJobFile(*this, path, [&] { KeepBackup(path, backup); });
}

void TJobStorage::SaveToFile(const std::string& path) const {
    WriteJobFile(*this, path, {});
}

void TJobStorage::LoadFromFile(const std::string& path) {
    ResetJobList();
    FLoadComplete = true;
    FLoadError.clear();
    if (FileMissing(path))
        return;
    std::string fault;
    try {
        fault = ReadJobDocument(*this, ReadWholeFile(path));
    } catch (const std::system_error& e) {
        MarkIncomplete("Die Aufgabendatei " + Quoted(path) +
                       " konnte nicht gelesen werden: " + e.code().message());
        throw EJobFileError(FLoadError);
    } catch (const EJobFileError& e) {
        MarkIncomplete(e.what());
        throw;
    }
    // A fault of the document itself keeps what was read before it and is only remembered.
    if (!fault.empty())
        MarkIncomplete(std::move(fault));
}

void TJobStorage::MarkIncomplete(std::string reason) {
    FLoadComplete = false;
    FLoadError = std::move(reason);
}

} // namespace vmc
