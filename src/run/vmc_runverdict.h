// Whether a finished run succeeded, failed or neither: one answer for the mail, the notice, the history,
// the repetitions and the job's reactions to errors.
#pragma once

#include "vmc_jobs.h"

#include <cstdint>

namespace vmc {

// A run fails when it overran its maximum run time, could not be started, or its program ended with a
// code the job does not count as success. A run that was aborted or skipped because its program was
// already running neither failed nor succeeded; one started without waiting counts as started well.
enum TRunVerdict : uint8_t { rvSucceeded, rvFailed, rvNeither };

TRunVerdict VerdictOf(const TScheduledJob& job, int32_t outcome);

} // namespace vmc
