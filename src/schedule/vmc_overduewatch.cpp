/*
 * Check holds one state per watched job, by id, and compares now with the job's last success plus
 * its hours. A nonzero Since marks a silence already returned, so later passes leave it out until
 * Succeeded or a later deadline clears it. Succeeded and OverdueSince know a job only after a
 * Check has seen it.
 */
#include "vmc_overduewatch.h"

#include "vmc_runentry.h"
#include "vmc_runhistory.h"

#include <algorithm>

namespace vmc {

std::vector<TScheduledJob*> TOverdueWatch::Check(const TJobList& jobs, TDateTime now) {
    std::vector<TScheduledJob*> overdue;
    QHash<uint64_t, TState> states;
    for (int i = 0; i < jobs.Count(); ++i) {
        TScheduledJob& job = *jobs.Items(i);
        if (job.OverdueHours <= 0)
            continue; // switching the warning off and on again starts a new watch
        TState state = FStates.value(job.Id(), TState{now, 0, 0});
        const int64_t hours = std::min(job.OverdueHours, MaxOverdueHours);
        // In 64 bits, as 600 hours are already 2,160,000,000 ms, more than a 32-bit int holds.
        const int64_t deadline = ToMSecs(Quiet(job, state)) + hours * 3'600'000;
        if (deadline > ToMSecs(now)) {
            state.Since = 0;
        } else if (state.Since == 0) {
            state.Since = FromMSecs(deadline);
            overdue.push_back(&job);
        }
        states.insert(job.Id(), state);
    }
    // Holds only jobs met in this pass, so states of deleted ones go.
    FStates.swap(states);
    return overdue;
}

bool TOverdueWatch::Succeeded(const TScheduledJob& job, TDateTime end) {
    const auto state = FStates.find(job.Id());
    if (state == FStates.end())
        return false;
    state->LastSuccess = end;
    return std::exchange(state->Since, 0) != 0;
}

TDateTime TOverdueWatch::OverdueSince(const TScheduledJob& job) const {
    return FStates.value(job.Id()).Since;
}

// The last success the history knows counts as well: the one before the program started.
TDateTime TOverdueWatch::Quiet(const TScheduledJob& job, const TState& state) const {
    if (state.LastSuccess > 0)
        return state.LastSuccess;
    const TRunRecord* last = FHistory.LastRun(QString::fromStdString(job.Title));
    // A last run that failed gives no time; the watch's start counts then.
    if (last && ResultOf(*last) == rrOk)
        return LocalOf(last->FEndUtc);
    return state.Watched;
}

} // namespace vmc
