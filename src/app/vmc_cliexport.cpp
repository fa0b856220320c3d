// The active jobs as systemd user units, for a machine that runs them without velmorCron.
#include "vmc_atomicfile.h"
#include "vmc_clicommands.h"
#include "vmc_systemdretry.h"
#include "vmc_systemdunits.h"

#include <filesystem>
#include <system_error>

namespace vmc {
namespace {

// systemd pairs a timer with the service of the same base name, so both files take units.Name. The
// service goes first: if the second write fails, no new timer is left without its service.
void WriteUnits(const std::filesystem::path& folder, const TSystemdUnits& units) {
    WriteFileAtomically((folder / (units.Name + ".service")).string(), units.Service, {});
    WriteFileAtomically((folder / (units.Name + ".timer")).string(), units.Timer, {});
}

} // namespace

int ExportSystemd(const std::string& folder) {
    TJobStorage storage;
    const bool complete = LoadJobFile(storage);
    try {
        std::filesystem::create_directories(folder);
        const TJobList& jobs = storage.JobList();
        for (int i = 0; i < jobs.Count(); ++i) {
            const TScheduledJob& job = *jobs.Items(i);
            if (!job.Active)
                continue;
            // The number is the position in the whole list, inactive jobs included: if the first
            // of two jobs is inactive, the second still gets 2.
            const TSystemdUnits units = SystemdUnits(job, i + 1);
            WriteUnits(folder, units);
            PrintOut(QString::fromStdString(units.Name) + ".timer");
            if (!units.Problem.empty())
                PrintError(QString::fromStdString("Aufgabe \"" + job.Title + "\" (" + units.Name +
                                                  ".timer): " + units.Problem));
            if (const std::string unexported = UnexportedText(job); !unexported.empty())
                PrintError(QString::fromStdString("Aufgabe \"" + job.Title + "\" (" + units.Name +
                                                  ".service): " + unexported));
        }
    } catch (const std::system_error& e) {
        // The first failure ends the export; units written for earlier jobs stay in the folder.
        PrintError(QString::fromStdString(folder + ": " + e.code().message()));
        return ExitJobFile;
    }
    // Problems printed for single jobs leave the exit code alone; an incompletely read job file
    // changes it, though the jobs it did yield were exported.
    return complete ? ExitOk : ExitJobFile;
}

} // namespace vmc
