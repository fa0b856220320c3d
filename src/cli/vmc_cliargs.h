// The command line of the program's modes without a window. Arguments without any of their switches
// belong to the window (its "/A" and Qt's own options) and are left to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vmc {

enum class TCliMode { Headless, List, Check, Run, ExportSystemd, ExportKubernetes, Help, Version };

struct TCliRequest {
    TCliMode Mode = TCliMode::Help;
    std::string Value; // the file of --check, the title of --run, the folder of an export
    bool Json = false;
    bool Record = false;
    std::string Image;     // --image of --export-kubernetes
    std::string Namespace; // --namespace of --export-kubernetes
    // Why the arguments do not make a command; the program then ends with exit code 2.
    std::string Error;
};

// No value when the arguments (those after the program name) name no mode: the window starts.
std::optional<TCliRequest> ParseCliArguments(const std::vector<std::string>& arguments);

} // namespace vmc
