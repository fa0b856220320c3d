// Small text helpers shared by the layers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vmc {

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}
// Equal without regard to the case of the letters A to Z; other bytes must match exactly.
bool SameText(std::string_view a, std::string_view b);

// The part of a path after its last "/".
std::string_view FileNamePart(std::string_view path);

// The lines of a text: CR LF, CR and LF each end a line; a break at the very end adds no empty line; an
// empty text has no lines.
std::vector<std::string> SplitLines(const std::string& text);

} // namespace vmc
