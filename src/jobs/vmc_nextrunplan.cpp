#include "vmc_nextrunplan.h"

#include "vmc_nextrun.h"
#include "vmc_schedtext.h"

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
    if (job.Frequency == frEvent && job.Active)
        return {job.FEventPending.empty() ? 0 : now, nrEvent, 0, job.FEventPending};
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

std::string NextRunText(const TNextRun& next) {
    if (next.Reason != nrEvent)
        return WithReason(RelativeTimeText(next.Shown()), next.Reason);
    const std::string text = NextRunReasonText(nrEvent);
    return next.Event.empty() ? text : text + " (" + next.Event + ")";
}

const char* NextRunReasonKey(TNextRunReason reason) {
    switch (reason) {
    case nrSchedule:
        return "schedule";
    case nrRetry:
        return "retry";
    case nrCatchUp:
        return "catchUp";
    case nrEvent:
        return "event";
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
    case nrEvent:
        return "bei Ereignis";
    case nrNever:
        break;
    }
    return "nie";
}

} // namespace vmc
