#include "vmc_retryplan.h"

#include <algorithm>

namespace vmc {

int32_t RetryWaitMinutes(const TScheduledJob& job, int32_t attempt) {
    // A first wait of 400 gives 400, 800, then 1600 cut to 1440; the clamp makes a stored 0 count
    // as 1.
    int64_t minutes = std::clamp(job.RetryMinutes, 1, MaxRetryMinutes);
    for (int32_t i = 1; i < attempt && minutes < MaxRetryMinutes; ++i)
        minutes *= 2;
    return static_cast<int32_t>(std::min<int64_t>(minutes, MaxRetryMinutes));
}

std::optional<TRetryStep> PlanRetry(TScheduledJob& job, TDateTime now) {
    const int32_t count = std::clamp(job.RetryCount, 0, MaxRetryCount);
    if (job.FAttempt >= count)
        return std::nullopt;
    const TRetryStep step{job.FAttempt + 1, count, RetryWaitMinutes(job, job.FAttempt + 1)};
    job.FAttempt = step.Attempt;
    job.FRetryDue = FromMSecs(ToMSecs(now) + int64_t{step.Minutes} * 60'000);
    return step;
}

void EndSeries(TScheduledJob& job) {
    job.FAttempt = 0;
    job.FRetryDue = 0;
}

} // namespace vmc
