// How the timeline and the duration chart name a run: its moment and its tool tip.
#pragma once

#include <QString>

#include <cstdint>

class QDateTime;

namespace vmc {

struct TRunRecord;

// A local moment as "dd.mm.yyyy hh:nn:ss".
QString LocalTimeText(const QDateTime& utc);
// The tool tip of a run's bar: title, start, duration, outcome and the first lines of its output.
QString RunToolTip(const TRunRecord& run);

} // namespace vmc
