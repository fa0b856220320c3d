#include "vmc_cliargs.h"

#include <algorithm>
#include <array>

namespace vmc {
namespace {

struct TModeSwitch {
    const char* Name;
    TCliMode Mode;
    bool TakesValue;
};

constexpr std::array<TModeSwitch, 8> ModeSwitches{{
    {"--headless", TCliMode::Headless, false},
    {"--list", TCliMode::List, false},
    {"--check", TCliMode::Check, true},
    {"--run", TCliMode::Run, true},
    {"--export-systemd", TCliMode::ExportSystemd, true},
    {"--help", TCliMode::Help, false},
    {"-h", TCliMode::Help, false},
    {"--version", TCliMode::Version, false},
}};

// "--run=Titel" names the switch before the sign.
std::string SwitchName(const std::string& argument) {
    return argument.rfind("--", 0) == 0 ? argument.substr(0, argument.find('=')) : argument;
}

const TModeSwitch* FindMode(const std::string& argument) {
    const std::string name = SwitchName(argument);
    const auto it = std::find_if(ModeSwitches.begin(), ModeSwitches.end(),
                                 [&](const TModeSwitch& s) { return name == s.Name; });
    return it == ModeSwitches.end() ? nullptr : &*it;
}

// The option that only this mode knows besides its value.
const char* ModeOption(TCliMode mode) {
    switch (mode) {
    case TCliMode::List:
        return "--json";
    case TCliMode::Run:
        return "--record";
    default:
        return nullptr;
    }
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
            if (const size_t sign = argument.find('='); sign != std::string::npos)
                request.Value = argument.substr(sign + 1);
            else if (i + 1 < arguments.size())
                request.Value = arguments[++i];
            else
                return Failed(std::string(mode.Name) + " erwartet einen Wert.");
            hasValue = true;
        } else if (const char* option = ModeOption(mode.Mode); option && argument == option) {
            (mode.Mode == TCliMode::List ? request.Json : request.Record) = true;
        } else if (FindMode(argument)) {
            return Failed(std::string(mode.Name) + " und " + SwitchName(argument) +
                          " lassen sich nicht verbinden.");
        } else {
            return Failed("Unbekanntes Argument für " + std::string(mode.Name) + ": " + argument);
        }
    }
    if (mode.TakesValue && (!hasValue || request.Value.empty()))
        return Failed(std::string(mode.Name) + " erwartet einen Wert.");
    return request;
}

} // namespace vmc
