#include "vmc_cliargs.h"

#include <algorithm>
#include <array>

namespace vmc {
namespace {

struct TModeSwitch {
    const char* Name;
    TCliMode Mode;
    bool TakesValue;
    // The value when none is given; only a value that is no switch is taken from the next argument.
    const char* DefaultValue = nullptr;
};

constexpr std::array<TModeSwitch, 11> ModeSwitches{{
    {"--headless", TCliMode::Headless, false},
    {"--list", TCliMode::List, false},
    {"--check", TCliMode::Check, true},
    {"--run", TCliMode::Run, true},
    {"--export-systemd", TCliMode::ExportSystemd, true},
    {"--export-kubernetes", TCliMode::ExportKubernetes, true},
    {"--import-crontab", TCliMode::ImportCrontab, true, "-"},
    {"--output", TCliMode::Output, true},
    {"--help", TCliMode::Help, false},
    {"-h", TCliMode::Help, false},
    {"--version", TCliMode::Version, false},
}};

// "--run=Titel" names the switch before the sign.
std::string SwitchName(const std::string& argument) {
    // Without a sign, find gives npos and substr keeps the whole text. An argument without two
    // leading dashes is not cut, so a=b stays a=b.
    return argument.rfind("--", 0) == 0 ? argument.substr(0, argument.find('=')) : argument;
}

const TModeSwitch* FindMode(const std::string& argument) {
    const std::string name = SwitchName(argument);
    const auto it = std::find_if(ModeSwitches.begin(), ModeSwitches.end(),
                                 [&](const TModeSwitch& s) { return name == s.Name; });
    return it == ModeSwitches.end() ? nullptr : &*it;
}

// The options that only one mode knows besides its value: a switch, or a setting with its own value.
struct TModeOption {
    TCliMode Mode;
    const char* Name;
    // One of Flag and Setting is set and the other null; the parser tests Flag and otherwise uses
    // Setting unchecked.
    bool TCliRequest::*Flag;
    std::string TCliRequest::*Setting;
};

const std::array<TModeOption, 8> ModeOptions{{
    {TCliMode::List, "--json", &TCliRequest::Json, nullptr},
    {TCliMode::Run, "--record", &TCliRequest::Record, nullptr},
    {TCliMode::ImportCrontab, "--dry-run", &TCliRequest::DryRun, nullptr},
    {TCliMode::ImportCrontab, "--system", &TCliRequest::System, nullptr},
    {TCliMode::ExportKubernetes, "--image", nullptr, &TCliRequest::Image},
    {TCliMode::ExportKubernetes, "--namespace", nullptr, &TCliRequest::Namespace},
    {TCliMode::Output, "--run", nullptr, &TCliRequest::Before},
    {TCliMode::Output, "--follow", &TCliRequest::Follow, nullptr},
}};

const TModeOption* FindOption(TCliMode mode, const std::string& argument) {
    const std::string name = SwitchName(argument);
    const auto it = std::find_if(ModeOptions.begin(), ModeOptions.end(),
                                 [&](const TModeOption& o) { return o.Mode == mode && name == o.Name; });
    return it == ModeOptions.end() ? nullptr : &*it;
}

// The value after the sign or in the next argument; false when there is none.
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, std::string& value) {
    const std::string& argument = arguments[i];
    // The first sign splits, so --run=a=b gives a=b. Without a sign, i moves on to the consumed
    // argument and the caller's loop skips it. That argument is taken even if it looks like a
    // switch: "--run --list" asks for a job titled --list.
    if (const size_t sign = argument.find('='); sign != std::string::npos)
        value = argument.substr(sign + 1);
    else if (i + 1 < arguments.size())
        value = arguments[++i];
    else
        return false;
    // An empty value counts as missing, as in "--run=".
    return !value.empty();
}

// A value that may be left out: after the sign, or the next argument unless that is a switch.
void TakeOptionalValue(const std::vector<std::string>& arguments, size_t& i, const TModeSwitch& mode,
                       std::string& value) {
    const std::string& argument = arguments[i];
    if (const size_t sign = argument.find('='); sign != std::string::npos)
        value = argument.substr(sign + 1);
    else if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0)
        value = arguments[++i];
    if (value.empty())
        value = mode.DefaultValue;
}

TCliRequest Failed(std::string error) {
    TCliRequest request;
    request.Error = std::move(error);
    return request;
}

} // namespace

std::optional<TCliRequest> ParseCliArguments(const std::vector<std::string>& arguments) {
    const auto first = std::find_if(arguments.begin(), arguments.end(),
                                    [](const std::string& a) { return FindMode(a) != nullptr; });
    if (first == arguments.end())
        return std::nullopt;
    const TModeSwitch& mode = *FindMode(*first);
    TCliRequest request;
    request.Mode = mode.Mode;
    bool hasValue = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (&argument == &*first) {
            if (!mode.TakesValue)
                continue;
            if (mode.DefaultValue)
                TakeOptionalValue(arguments, i, mode, request.Value);
            else if (!TakeValue(arguments, i, request.Value))
                return Failed(std::string(mode.Name) + " erwartet einen Wert.");
            hasValue = true;
        } else if (const TModeOption* option = FindOption(mode.Mode, argument)) {
            if (option->Flag)
                request.*option->Flag = true;
            else if (!TakeValue(arguments, i, request.*option->Setting))
                return Failed(std::string(option->Name) + " erwartet einen Wert.");
        } else if (FindMode(argument)) {
            return Failed(std::string(mode.Name) + " und " + SwitchName(argument) +
                          " lassen sich nicht verbinden.");
        } else {
            return Failed("Unbekanntes Argument für " + std::string(mode.Name) + ": " + argument);
        }
    }
    if (mode.TakesValue && !hasValue)
        return Failed(std::string(mode.Name) + " erwartet einen Wert.");
    if (mode.Mode == TCliMode::Output && request.Follow && !request.Before.empty())
        return Failed("--follow und --run lassen sich nicht verbinden.");
    if (mode.Mode == TCliMode::Output && !request.Before.empty() &&
        (request.Before.size() > 6 || request.Before.find_first_not_of("0123456789") != std::string::npos))
        return Failed("--run erwartet eine Zahl (0 für den letzten Lauf).");
    if (mode.Mode == TCliMode::ExportKubernetes && request.Image.empty())
        return Failed("--export-kubernetes erwartet --image ABBILD.");
    return request;
}

} // namespace vmc
