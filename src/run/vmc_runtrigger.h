// What started a run: the run carries it from its start to its record in the history.
#pragma once

#include <cstdint>

namespace vmc {

// rtSkipped: no run at all, the row of a due run that waited for its conditions in vain.
enum TRunTrigger : uint8_t {
    rtTick,
    rtCatchUp,
    rtRunNow,
    rtStartUp,
    rtRetry,
    rtAfterJob,
    rtNetwork,
    rtLogOn,
    rtSkipped,
};

} // namespace vmc
