// The program's modes without a window: each runs on the jobs and the engine alone, loads no widgets and
// returns the process's exit code.
#pragma once

#include <QString>

#include <string>

namespace vmc {

class TJobStorage;

inline constexpr int ExitOk = 0;
inline constexpr int ExitJobFile = 1;
inline constexpr int ExitArguments = 2;
// The one-copy lock can be neither taken nor found held.
inline constexpr int ExitInstanceLock = 3;

// The scheduler switched on, the event log on standard output, until a termination signal.
int RunHeadless();
int ListJobs(bool json);
// Reads the file and names every problem; never writes.
int CheckJobFile(const std::string& path);
// The job's exit code; the job file changes only with record.
int RunJob(const std::string& title, bool record);
int ExportSystemd(const std::string& folder);
// One CronJob manifest per active job; ns may be empty.
int ExportKubernetes(const std::string& folder, const std::string& image, const std::string& ns);
// Adds a job for each line of the crontab ("-": standard input) that is not one already; names every
// line it leaves out, with the reason, on standard error. systemForm: each line names its user.
int ImportCrontabFile(const std::string& path, bool systemForm, bool dryRun);
// The output of the job's run, before runs before its last one, with each line's time; with follow that of
// its run under way in any copy, as it comes.
int ShowOutput(const std::string& title, int before, bool follow);

// One line on standard error, after the program's name.
void PrintError(const QString& text);
void PrintOut(const QString& text);
// Reads the data folder's job file beside any copy that runs: the temporary file of a save under way stays
// untouched. A file read only in part is reported and false.
bool LoadJobFile(TJobStorage& storage);

} // namespace vmc
