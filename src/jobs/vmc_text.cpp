/*
 * Compares, splits and cuts text byte by byte, without regard to locale or encoding.
 */
#include "vmc_text.h"

#include <algorithm>

namespace vmc {

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // Without a further break find_first_of returns npos, which min turns into the text's end.
        // "a", CR LF, LF, "b" gives "a", an empty line and "b".
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end;
        if (start < text.size()) // one break: CR LF, CR or LF
            start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
    }
    return lines;
}

// The result points into path and lives no longer than its characters; a path ending in "/" gives
// an empty name.
std::string_view FileNamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace vmc
