// How the timeline and the duration chart name a run and its duration.
#pragma once

#include <QString>

#include <cstdint>

class QDateTime;

namespace vmc {

struct TRunRecord;

// "850 ms", "12 s", "3 min 05 s", "2 h 03 min"
QString DurationText(int64_t ms);
// A local moment as "dd.mm.yyyy hh:nn:ss".
QString LocalTimeText(const QDateTime& utc);
// The tool tip of a run's bar: title, start, duration, outcome and the first lines of its output.
QString RunToolTip(const TRunRecord& run);

} // namespace vmc
