// Repetitions of a failed run: after a failure with attempts left the job is due again after a wait that
// doubles with each attempt, whatever its schedule says. The series lives in the job's run-time state, so
// the end of the program ends it.
#pragma once

#include "vmc_jobs.h"

#include <optional>

namespace vmc {

inline constexpr int32_t MaxRetryCount = 10;
inline constexpr int32_t MaxRetryMinutes = 24 * 60;

struct TRetryStep {
    int32_t Attempt; // the repetition that comes next, from 1
    int32_t Count;   // how many repetitions the job allows
    int32_t Minutes; // the wait until it is due
};

// The wait before the given repetition (from 1): the job's first wait, doubled for each further one, at
// most a day.
int32_t RetryWaitMinutes(const TScheduledJob& job, int32_t attempt);
// After a failed run: plans the next repetition and returns it, or returns nothing when the job has no
// attempts left; the series then stays as it is until its failure has been reported and it is ended.
std::optional<TRetryStep> PlanRetry(TScheduledJob& job, TDateTime now);
// The series ends: after a success, an abort, or a run the user asked for.
void EndSeries(TScheduledJob& job);

} // namespace vmc
