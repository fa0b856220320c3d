// What started a run: the run carries it from its start to its record in the history.
#pragma once

#include <cstdint>

namespace vmc {

enum TRunTrigger : uint8_t {
    rtTick,
    rtCatchUp,
    rtRunNow,
    rtStartUp,
    rtRetry,
    rtAfterJob,
    rtNetwork,
    rtLogOn
};

} // namespace vmc
