// The order of the job list's text columns: the letters a to z count as A to Z, every other character
// by its code in the Western European single-byte code page (so umlauts come after Z), and a text that
// is the beginning of another sorts first.
#pragma once

#include <string_view>

namespace vmc {

// Negative, 0 or positive as a sorts before, with or after b. Both texts are UTF-8; a character the
// code page cannot hold sorts after all that it can, by its code point.
int CompareTitles(std::string_view a, std::string_view b);

} // namespace vmc
