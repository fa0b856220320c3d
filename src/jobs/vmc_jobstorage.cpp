// Loading and saving the storage as the job file, with the previous file kept as the backup.
#include "vmc_atomicfile.h"
#include "vmc_jobfile.h"
#include "vmc_paths.h"

#include <cerrno>
#include <functional>
#include <malloc.h>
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

void WriteJobFile(const std::string& path, std::string_view document,
                  const std::function<void()>& beforeReplace) {
    try {
        WriteFileAtomically(path, document, beforeReplace);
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

void SaveJobDocument(const std::string& path, std::string_view document) {
    const std::string backup = ChangeFileExt(path, ".bak");
    WriteJobFile(path, document, [&] { KeepBackup(path, backup); });
}

// The memory the parse of a large file took is free again afterwards but would stay with the process:
// it goes back to the system, so that the program at rest is as small as its jobs.
void TJobStorage::Load(TLoadFor loader) {
    // Saves killed midway leave their temporary files; only this program's one instance writes the job file.
    if (loader == lfOwner)
        RemoveStaleTempFiles(FileName());
    struct TTrimAfterwards {
        ~TTrimAfterwards() { ::malloc_trim(0); }
    } trim;
    LoadFromFile(FileName());
}

void TJobStorage::Save() {
    SaveJobDocument(FileName(), WriteJobDocument(*this));
}

void TJobStorage::SaveToFile(const std::string& path) const {
    WriteJobFile(path, WriteJobDocument(*this), {});
}

void TJobStorage::LoadFromFile(const std::string& path) {
    ResetJobList();
    FLoadComplete = true;
    FLoadError.clear();
    if (FileMissing(path))
        return;
    // Jobs read before a fault keep their ids too, as far as they were read.
    struct TCompleteIdsAfterwards {
        TJobList& Jobs;
        ~TCompleteIdsAfterwards() { Jobs.CompleteIds(); }
    } ids{*FJobList};
    std::string fault;
    try {
        fault = ReadJobFile(*this, path);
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
