// The active jobs as systemd user units or Kubernetes CronJobs, for machines that run them without
// velmorCron. Each export names its files after the jobs' titles and removes the files it wrote for jobs
// that are gone, so that an export can be repeated into the same folder.
#include "vmc_atomicfile.h"
#include "vmc_clicommands.h"
#include "vmc_cronjob.h"
#include "vmc_systemdchains.h"
#include "vmc_systemdretry.h"
#include "vmc_systemdunits.h"

#include <QTimeZone>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace vmc {
namespace {

struct TExportFile {
    std::string Name; // the file's name in the folder
    std::string Text;
};

// What one export writes and how it knows its own files.
struct TExportKind {
    // Compared with a file's whole first line, so a file counts as the export's own only while
    // that line is exactly this text; one whose first line has been edited is left alone.
    const char* Header;
    // With the leading dot, as path::extension() returns them.
    std::vector<std::string> Extensions;
    // Units the export of earlier versions wrote began with this, in files named after the prefix.
    const char* LegacyHeader;
};

const TExportKind SystemdKind{SystemdExportHeader, {".service", ".timer"}, "# velmorCron: "};
const TExportKind KubernetesKind{CronJobExportHeader, {".yaml"}, nullptr};

// The pointers lead into the job list, so the storage has to outlive them; Export holds it until
// the files are written.
std::vector<const TScheduledJob*> ActiveJobs(const TJobList& jobs) {
    std::vector<const TScheduledJob*> active;
    for (int i = 0; i < jobs.Count(); ++i)
        if (jobs.Items(i)->Active)
            active.push_back(jobs.Items(i));
    return active;
}

// Keeps the order, so that the name made from title i belongs to job i.
std::vector<std::string> Titles(const std::vector<const TScheduledJob*>& jobs) {
    std::vector<std::string> titles;
    for (const TScheduledJob* job : jobs)
        titles.push_back(job->Title);
    return titles;
}

// A file that is empty or cannot be opened gives an empty string, not an error.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Decides what ReplaceExport may delete, so name and content must both fit: a regular file with
// one of the kind's extensions and the header as its first line. For older units a prefix is
// enough in both places: velmorcron-backup.timer beginning with "# velmorCron: Backup" is
// recognised.
bool WrittenByExport(const fs::directory_entry& entry, const TExportKind& kind) {
    const fs::path& path = entry.path();
    // Checked before the content, so that files of other types in the folder are not even opened.
    if (!entry.is_regular_file() || std::find(kind.Extensions.begin(), kind.Extensions.end(),
                                              path.extension().string()) == kind.Extensions.end())
        return false;
    const std::string first = FirstLine(path);
    // The null check has to come first: the Kubernetes kind has no legacy header, and rfind must
    // not be given a null pointer.
    return first == kind.Header ||
           (kind.LegacyHeader && path.filename().string().rfind("velmorcron-", 0) == 0 &&
            first.rfind(kind.LegacyHeader, 0) == 0);
}

// Writes the files and removes the export's own files that are not among them; returns the names of the
// removed ones.
std::vector<std::string> ReplaceExport(const fs::path& folder, const std::vector<TExportFile>& files,
                                       const TExportKind& kind) {
    // A folder that already exists is no error; a failure throws filesystem_error, which Export
    // catches as a system_error.
    fs::create_directories(folder);
    std::set<std::string> written;
    // Writing comes before removing: an exception here ends the export while the files of earlier
    // exports are still there.
    for (const TExportFile& file : files) {
        WriteFileAtomically((folder / file.Name).string(), file.Text, {});
        written.insert(file.Name);
    }
    std::vector<std::string> removed;
    // Catches more than deleted jobs: if a job's title, and with it the file name, has changed,
    // the file under the old name goes; if a job now gets only a service, its earlier .timer goes.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (!written.count(entry.path().filename().string()) && WrittenByExport(entry, kind)) {
            fs::remove(entry.path());
            removed.push_back(entry.path().filename().string());
        }
    return removed;
}

void ReportProblem(const TScheduledJob& job, const std::string& name, const std::string& problem,
                   const char* consequence) {
    PrintError(QString::fromStdString("Aufgabe „" + job.Title + "“ (" + name + "): " + problem + "; " +
                                      consequence));
}

void ReportRemoved(const std::vector<std::string>& removed, const QString& reminder) {
    for (const std::string& file : removed)
        PrintError(QStringLiteral("entfernt, gehört zu keiner aktiven Aufgabe mehr: ") +
                   QString::fromStdString(file));
    if (!removed.empty())
        PrintError(reminder);
}

// Runs an export on the active jobs of the data folder's job file.
template <typename TFilesOf>
int Export(const std::string& folder, const TExportKind& kind, const QString& reminder, TFilesOf filesOf) {
    TJobStorage storage;
    const bool complete = LoadJobFile(storage);
    try {
        // filesOf builds all texts before ReplaceExport touches the folder, so an exception while
        // building them leaves the folder as it was.
        const std::vector<TExportFile> files = filesOf(ActiveJobs(storage.JobList()));
        ReportRemoved(ReplaceExport(folder, files, kind), reminder);
    } catch (const std::system_error& e) {
        // The error code's message holds only the system's reason, so the folder is put in front
        // of it.
        PrintError(QString::fromStdString(folder + ": " + e.code().message()));
        return ExitJobFile;
    }
    // Files may have been written and the exit code still be ExitJobFile: it then tells a script
    // that the job file could not be read completely.
    return complete ? ExitOk : ExitJobFile;
}

std::vector<TExportFile> SystemdFiles(const std::vector<const TScheduledJob*>& jobs) {
    // Names and chains run parallel to the jobs: index i means the same job in all three, so both
    // calls must return one entry per job, in the same order.
    const std::vector<std::string> names = SystemdUnitNames(Titles(jobs));
    const std::vector<TSystemdChain> chains = SystemdChains(jobs, names);
    std::vector<TExportFile> files;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const TSystemdUnits units = SystemdUnits(*jobs[i], names[i], chains[i]);
        // An empty text means that there is no such unit; service and timer are decided
        // separately.
        if (!units.Service.empty())
            files.push_back({units.Name + ".service", units.Service});
        if (!units.Timer.empty()) {
            files.push_back({units.Name + ".timer", units.Timer});
            PrintOut(QString::fromStdString(units.Name) + ".timer");
        }
        // A problem does not stop the loop; the other jobs are still exported. The consequence
        // follows from what was written: with a service text it is "nur der Dienst, kein Timer",
        // without one "keine Einheit geschrieben".
        if (!units.Problem.empty())
            ReportProblem(*jobs[i], units.Name, units.Problem,
                          units.Service.empty() ? "keine Einheit geschrieben" : "nur der Dienst, kein Timer");
        // Reported only if the service is written, since the message names that file.
        if (const std::string unexported = UnexportedText(*jobs[i]);
            !unexported.empty() && !units.Service.empty())
            PrintError(QString::fromStdString("Aufgabe „" + jobs[i]->Title + "“ (" + units.Name +
                                              ".service): " + unexported));
    }
    return files;
}

} // namespace

// The reminder is needed because systemd keeps the units it has loaded until daemon-reload, even
// when their files are gone.
int ExportSystemd(const std::string& folder) {
    return Export(folder, SystemdKind, QStringLiteral("Danach: systemctl --user daemon-reload"),
                  SystemdFiles);
}

int ExportKubernetes(const std::string& folder, const std::string& image, const std::string& ns) {
    // Checked before the job file is read or the folder touched; an empty namespace is allowed and
    // passes unchecked.
    if (!ns.empty() && !IsNamespaceName(ns)) {
        PrintError(QString::fromStdString(
            "--namespace " + ns + ": kein gültiger Name (Kleinbuchstaben, Ziffern, „-“, höchstens 63)"));
        return ExitArguments;
    }
    // The time zone is that of the machine running the export, as an IANA name such as
    // Europe/Berlin, and is the same for each manifest.
    const TCronJobTarget target{image, ns, QTimeZone::systemTimeZoneId().toStdString()};
    // Captures target by reference, which is sound because Export calls it before this function
    // returns.
    const auto manifests = [&](const std::vector<const TScheduledJob*>& jobs) {
        const std::vector<std::string> names = CronJobNames(Titles(jobs));
        std::vector<TExportFile> files;
        for (size_t i = 0; i < jobs.size(); ++i) {
            const TCronJobManifest manifest = CronJobManifest(*jobs[i], names[i], target);
            if (!manifest.Text.empty()) {
                files.push_back({manifest.Name + ".yaml", manifest.Text});
                PrintOut(QString::fromStdString(manifest.Name) + ".yaml");
            }
            // A problem can come with or without a manifest: with a text the CronJob is written
            // but suspended, without one no file is made.
            if (!manifest.Problem.empty())
                ReportProblem(*jobs[i], manifest.Name, manifest.Problem,
                              manifest.Text.empty() ? "kein CronJob geschrieben"
                                                    : "CronJob angehalten (suspend)");
            // The message says that the warning is noted in the CronJob, so it is left out when no
            // manifest exists.
            if (!manifest.Warning.empty() && !manifest.Text.empty())
                ReportProblem(*jobs[i], manifest.Name, manifest.Warning, "im CronJob vermerkt");
        }
        return files;
    };
    // Removing a manifest from the folder does not delete the object already created from it in
    // the cluster, hence the reminder.
    return Export(
        folder, KubernetesKind,
        QStringLiteral("Im Cluster bleiben deren CronJobs, bis kubectl delete cronjob NAME sie löscht."),
        manifests);
}

} // namespace vmc
