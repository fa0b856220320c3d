// A crontab brought over into the job file: each line becomes a job or is named with its reason.
#include "vmc_atomicfile.h"
#include "vmc_clicommands.h"
#include "vmc_clock.h"
#include "vmc_crontab.h"
#include "vmc_instance.h"
#include "vmc_jobfile.h"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <system_error>

namespace vmc {
namespace {

// The crontab's text, or no value after the reason has been shown.
std::optional<std::string> ReadCrontab(const std::string& path) {
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    try {
        return ReadWholeFile(path);
    } catch (const std::system_error& e) {
        PrintError(QString::fromStdString(path + ": " + e.code().message()));
        return std::nullopt;
    }
}

bool IsSystemFile(const std::string& path) {
    return path != "-" && IsSystemCrontabPath(std::filesystem::absolute(path).lexically_normal().string());
}

void PrintOutcome(const TCrontabImport& import, bool dryRun) {
    for (const TCrontabLine& line : import.Lines) {
        const QString text = QString::fromStdString(CrontabLineText(line));
        if (line.Outcome == coRefused)
            PrintError(text);
        else
            PrintOut(text);
    }
    PrintOut(QString::fromStdString(CrontabSummary(import, dryRun)));
}

} // namespace

int ImportCrontabFile(const std::string& path, bool system, bool dryRun) {
    // Adding jobs writes the job file, which only the copy that holds the lock may do.
    std::optional<TSingleInstance> lock;
    if (!dryRun && !lock.emplace(InstanceName).Error().empty()) {
        PrintError(QString::fromStdString(lock->Error()));
        return ExitInstanceLock;
    }
    if (!dryRun && lock->AlreadyRunning()) {
        PrintError("--import-crontab geht nicht, solange velmorCron läuft (Prozess " +
                   QString::number(lock->HolderPid()) +
                   "); im Fenster: Datei > Crontab importieren..., oder erst --dry-run.");
        return ExitJobFile;
    }
    const std::optional<std::string> text = ReadCrontab(path);
    if (!text)
        return ExitArguments;
    TJobStorage storage;
    if (!LoadJobFile(storage))
        return ExitJobFile; // a file read only in part is never written over
    const TCrontabImport import =
        ImportCrontab(storage, *text, CurrentUserSource(system || IsSystemFile(path)), Now(), dryRun);
    PrintOutcome(import, dryRun);
    if (dryRun || import.Count(coMade) == 0)
        return ExitOk;
    try {
        storage.Save();
    } catch (const std::exception& e) {
        PrintError(QString::fromUtf8(e.what()));
        return ExitJobFile;
    }
    return ExitOk;
}

} // namespace vmc
