// The crash reporter: a fatal signal writes a report with a back trace into the data folder, optionally
// starts the program again with its own arguments, and reports not yet sent are mailed at the next start.
#pragma once

#include <string>
#include <vector>

namespace vmc {

struct TCrashReporterSettings {
    std::string MailAddr = {};   // recipient of automatically sent reports
    std::string SmtpServer = {}; // "host" or "host:port"
    bool AutoSend = false;
    int AutoRestart = 0; // 1: start the program again after a crash
};

// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. Called once, early in main;
// the arguments are kept for a restart. Reports go into the given folder. A crash less than
// minimumUptimeSeconds after the start is not followed by a restart, so that a program that crashes
// while starting does not start itself over and over.
void InstallCrashReporter(int argc, char** argv, const std::string& reportFolder,
                          int minimumUptimeSeconds = 5);

// Options only switch things on: what is already on stays on.
void ConfigureCrashReporter(const TCrashReporterSettings& settings);
TCrashReporterSettings CrashReporterSettings();

// Report files in the folder that have not been sent yet, oldest first.
std::vector<std::string> PendingCrashReports(const std::string& reportFolder);
// Renames the report so that it is not sent again; false when the file could not be renamed.
bool MarkCrashReportSent(const std::string& reportFile);

} // namespace vmc
