// Small text helpers shared by the layers.
#pragma once

#include <string_view>

namespace vmc {

char AsciiLower(char c);
// Equal without regard to the case of the letters A to Z; other bytes must match exactly.
bool SameText(std::string_view a, std::string_view b);

} // namespace vmc
