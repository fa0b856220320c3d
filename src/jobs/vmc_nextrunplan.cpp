/*
 * Decides when a job runs next and why, and puts that into words. ScheduledRun picks between a
 * pending retry, a pending event and the schedule; NextRun then holds a run that is due back while
 * a condition is unmet. Both judge at the moment the caller passes in, so that one decision never
 * mixes two clock readings.
 */
#include "vmc_nextrunplan.h"

#include "vmc_nextrun.h"
#include "vmc_schedtext.h"

#include <algorithm>

namespace vmc {
namespace {

// A regular run that is due, or comes no later than the retry, takes precedence. A start-up job
// counts as having none: its moment stays fixed at program start plus the wait, and once past
// would block retries for good.
bool RetryComesFirst(const TScheduledJob& job, TDateTime now) {
    if (job.FRetryDue <= 0)
        return false;
    const int64_t regular = job.Frequency == frStartUp ? 0 : ToMSecs(NextRunTime(job, now));
    return regular <= 0 || (regular > ToMSecs(job.FRetryDue) && regular > ToMSecs(now));
}

TNextRun ScheduledRun(const TScheduledJob& job, TDateTime now) {
    if (RetryComesFirst(job, now))
        return {job.FRetryDue, nrRetry, 0};
    // With no event pending the time is 0 but the reason stays nrEvent.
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

} // namespace

TNextRun NextRun(const TScheduledJob& job, TDateTime now, const TConditionState* conditions) {
    TNextRun next = ScheduledRun(job, now);
    if (next.Reason == nrNever || ToMSecs(next.Time) <= 0 || ToMSecs(next.Time) > ToMSecs(now) ||
        !HasConditions(job))
        return next;
    // Without a condition state, the kind last stored in the job is used.
    const TConditionKind unmet =
        conditions ? UnmetCondition(job, *conditions) : static_cast<TConditionKind>(job.FWaitingFor);
    if (unmet == ckNone)
        return next;
    const TDateTime since = job.FWaitingSince > 0 ? job.FWaitingSince : now;
    next.Then = next.Reason;
    next.Reason = nrWaiting;
    next.WaitingFor = unmet;
    // Waiting since 08:00 with 2 hours allowed gives 10:00; with 0 hours the deadline is the start
    // of the wait. Then keeps the reason the run had before.
    next.Deadline = FromMSecs(
        ToMSecs(since) + int64_t{3600000} * std::clamp(job.ConditionWaitHours, 0, MaxConditionWaitHours));
    return next;
}

std::string WithReason(std::string timeText, TNextRunReason reason) {
    if (reason == nrRetry || reason == nrCatchUp)
        timeText += std::string(" (") + NextRunReasonText(reason) + ")";
    return timeText;
}

std::string NextRunText(const TNextRun& next, const TScheduledJob& job) {
    if (next.Reason == nrWaiting)
        return "wartet auf " + ConditionText(job, next.WaitingFor);
    if (next.Reason != nrEvent)
        return WithReason(RelativeTimeText(next.Shown()), next.Reason);
    const std::string text = NextRunReasonText(nrEvent);
    return next.Event.empty() ? text : text + " (" + next.Event + ")";
}

// Fixed keys, kept apart from the German display texts of NextRunReasonText.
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
    case nrWaiting:
        return "waiting";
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
    case nrWaiting:
        return "Warten";
    case nrNever:
        break;
    }
    return "nie";
}

} // namespace vmc
