/*
 * Turns an outcome into a verdict: the run's special codes are settled here, while other values
 * are judged by ExitCodeSucceeds for the job.
 */
#include "vmc_runverdict.h"

#include "vmc_exitcodes.h"
#include "vmc_jobthread.h"

namespace vmc {

TRunVerdict VerdictOf(const TScheduledJob& job, int32_t outcome) {
    switch (outcome) {
    case ecTimedOut:
    case ecTimedOutEnded:
    case ecLaunchFailed:
        return rvFailed;
    case ecAlreadyRunning:
    case ecStillActive:
        return rvNeither;
    case ecNotWaited:
        return rvSucceeded;
    default:
        return ExitCodeSucceeds(job, outcome) ? rvSucceeded : rvFailed;
    }
}

} // namespace vmc
