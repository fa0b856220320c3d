// Splits a parameter text into words the way a POSIX shell does, but without running a shell:
// no variables, no globbing, no redirection; quotes and backslashes only group and escape.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

// No value when a quote is left open or the text ends in a lone backslash.
std::optional<std::vector<std::string>> SplitShellWords(std::string_view text);

} // namespace vmc
