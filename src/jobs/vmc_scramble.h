// Keeps the POP3 password out of the job file in plain text. This is obfuscation, not encryption:
// the constants are fixed so that every build reads the files of every other build.
#pragma once

#include <string>
#include <string_view>

namespace vmc {

std::string ScrambleToHex(std::string_view text);
std::string UnscrambleFromHex(std::string_view hex);

} // namespace vmc
