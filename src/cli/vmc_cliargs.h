// The command line of the program's modes without a window. Arguments without any of their switches
// belong to the window (its "/A" and Qt's own options) and are left to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vmc {

enum class TCliMode {
    Headless,
    List,
    Check,
    Run,
    ExportSystemd,
    ExportKubernetes,
    ImportCrontab,
    Output,
    Help,
    Version
};

struct TCliRequest {
    TCliMode Mode = TCliMode::Help;
    // The file of --check, the title of --run and of --output, the folder of an export, the crontab of
    // --import-crontab
    // ("-" for standard input).
    std::string Value;
    bool Json = false;
    bool Record = false;
    bool DryRun = false;   // --dry-run of --import-crontab
    bool System = false;   // --system of --import-crontab: each line names its user
    std::string Image;     // --image of --export-kubernetes
    std::string Namespace; // --namespace of --export-kubernetes
    std::string Before;    // --run N of --output: the N-th run before the last
    bool Follow = false;   // --follow of --output
    // Why the arguments do not make a command; the program then ends with exit code 2.
    std::string Error;
};

// No value when the arguments (those after the program name) name no mode: the window starts.
std::optional<TCliRequest> ParseCliArguments(const std::vector<std::string>& arguments);

} // namespace vmc
