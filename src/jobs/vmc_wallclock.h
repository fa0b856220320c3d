// Local moments that the wall clock skips: the hour lost when summer time begins.
#pragma once

#include "vmc_datetime.h"

namespace vmc {

// The wall-clock time at which a clock that reaches or passes moment first shows it or a later time:
// moment itself when it exists in the local time zone, otherwise the end of the skipped span (02:30 on
// the day summer time begins in Berlin gives 03:00). The scheduler compares the wall clock with a job's
// time, so that is when a job of a skipped time runs.
TDateTime FirstShownAtOrAfter(TDateTime moment);

} // namespace vmc
