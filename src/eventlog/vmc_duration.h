// How a duration reads, in the log's entries and on the history page.
#pragma once

#include <QString>

#include <cstdint>

namespace vmc {

// "850 ms", "12 s", "3 min 05 s", "2 h 03 min"
QString DurationText(int64_t ms);

} // namespace vmc
