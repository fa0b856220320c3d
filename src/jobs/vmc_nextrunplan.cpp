#include "vmc_nextrunplan.h"

#include "vmc_nextrun.h"

namespace vmc {
namespace {

bool RetryComesFirst(const TScheduledJob& job, TDateTime now) {
    if (job.FRetryDue <= 0)
        return false;
    const int64_t regular = job.Frequency == frStartUp ? 0 : ToMSecs(NextRunTime(job, now));
    return regular <= 0 || (regular > ToMSecs(job.FRetryDue) && regular > ToMSecs(now));
}

} // namespace

TNextRun NextRun(const TScheduledJob& job, TDateTime now) {
    if (RetryComesFirst(job, now))
        return {job.FRetryDue, nrRetry, 0};
    const TDateTime next = NextRunTime(job, now);
    if (ToMSecs(next) <= 0)
        return {};
    if (ToMSecs(next) > ToMSecs(now))
        return {next, nrSchedule, 0};
    if (const TDateTime missed = MissedRunTime(job, now); missed > 0)
        return {next, nrCatchUp, missed};
    return {next, nrSchedule, 0};
}

std::string WithReason(std::string timeText, TNextRunReason reason) {
    if (reason == nrRetry || reason == nrCatchUp)
        timeText += std::string(" (") + NextRunReasonText(reason) + ")";
    return timeText;
}

const char* NextRunReasonKey(TNextRunReason reason) {
    switch (reason) {
    case nrSchedule:
        return "schedule";
    case nrRetry:
        return "retry";
    case nrCatchUp:
        return "catchUp";
    case nrNever:
        break;
    }
    return "never";
}

const char* NextRunReasonText(TNextRunReason reason) {
    switch (reason) {
    case nrSchedule:
        return "Zeitplan";
    case nrRetry:
        return "Wiederholung";
    case nrCatchUp:
        return "Nachholen";
    case nrNever:
        break;
    }
    return "nie";
}

} // namespace vmc
