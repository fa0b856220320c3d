// Names for the units an export writes, made from the jobs' titles so that they stay when other jobs come
// and go: lower-case letters, digits and dashes, shortened to a limit, and apart for equal titles.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vmc {

// One name per title, in the same order: prefix + the title's letters and digits. A name longer than
// maxLength keeps its start and ends in a short hash of the whole title, so that long titles that begin
// alike stay apart. Of equal names the first stays as it is; the later ones get "-2", "-3"... in list
// order.
std::vector<std::string> UnitNames(const std::vector<std::string>& titles, const std::string& prefix,
                                   size_t maxLength);

} // namespace vmc
