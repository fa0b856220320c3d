// The one answer to "when does this job run next, and why": its schedule, a planned repetition after a
// failure, or a run it makes up for a moment it missed. The tick starts jobs by it; the job list, the
// command line, the editor's preview and the exports show it.
#pragma once

#include "vmc_conditions.h"
#include "vmc_datetime.h"
#include "vmc_jobs.h"
#include "vmc_wallclock.h"

#include <cstdint>
#include <string>

namespace vmc {

enum TNextRunReason : uint8_t {
    nrNever,    // the job has no next run
    nrSchedule, // the schedule's next moment (NextRunTime)
    nrRetry,    // a repetition of a failed run, planned in the job's FRetryDue
    nrCatchUp,  // a moment missed while the program was not running, the computer off or asleep
    nrEvent,    // a job of the kind frEvent: when one of its events happens
    nrWaiting,  // due by one of the others (Then), but waiting for a condition (WaitingFor) until Deadline
};

struct TNextRun {
    TDateTime Time = 0; // at or before now: due now; 0 with nrNever
    TNextRunReason Reason = nrNever;
    TDateTime Missed = 0; // with nrCatchUp: the moment it makes up
    // With nrEvent: the event that came and whose run waits to start (Time is then now), else empty and
    // Time 0.
    std::string Event = {};
    // With nrWaiting: the reason the run came due by, what it waits for, and when it is skipped.
    TNextRunReason Then = nrNever;
    TConditionKind WaitingFor = ckNone;
    TDateTime Deadline = 0;

    // The moment as every display shows it: a moment the clock skips when summer time begins comes when
    // the clock has jumped past it (02:30 on that day runs at 03:00). The tick compares the clock with
    // Time itself.
    TDateTime Shown() const { return Time > 0 ? FirstShownAtOrAfter(Time) : 0; }
};

// Reads the job's schedule, last run and planned repetition at now. A planned repetition comes first unless
// a regular moment comes before it or is due now, which then counts as the next attempt; a start-up job
// has had its moment, so only the repetition brings it back. A job of the kind frEvent is due when an
// event of it is pending.
// A due run waits while one of the job's conditions is not met: judged by conditions when given (the tick,
// a command line that asked the services itself), otherwise by what the scheduler noted in the job when
// it began to wait (the job list). The wait runs from the job's FWaitingSince, or from now.
TNextRun NextRun(const TScheduledJob& job, TDateTime now, const TConditionState* conditions = nullptr);

// The moment's text as the lists show it, followed by the reason when the run is not the schedule's own:
// "heute 10:05 (Wiederholung)".
std::string WithReason(std::string timeText, TNextRunReason reason);
// The next run of the job as the lists show it: WithReason of the moment; "bei Ereignis", followed by the
// event pending: "bei Ereignis (nach Aufgabe "A" (erfolgreich))"; or for a waiting run "wartet auf
// Stromnetz".
std::string NextRunText(const TNextRun& next, const TScheduledJob& job);
// "schedule", "retry", "catchUp", "event", "waiting", "never": the reason as scripts read it.
const char* NextRunReasonKey(TNextRunReason reason);
// "Zeitplan", "Wiederholung", "Nachholen", "bei Ereignis", "Warten", "nie": the reason in the words the
// history uses for triggers.
const char* NextRunReasonText(TNextRunReason reason);

} // namespace vmc
