/*
 * Works out per job id when a silence turns into a warning. Check rebuilds the table of states on
 * each call and returns only the jobs found overdue for the first time in their silence; Succeeded
 * moves the deadline on and clears the mark, which lets a later silence be reported again.
 */
#include "vmc_overduewatch.h"

#include "vmc_runentry.h"
#include "vmc_runhistory.h"

#include <algorithm>

namespace vmc {
namespace {

QString Key(const TScheduledJob& job) {
    return QString::fromStdString(job.Id());
}

} // namespace

std::vector<TScheduledJob*> TOverdueWatch::Check(const TJobList& jobs, TDateTime now) {
    std::vector<TScheduledJob*> overdue;
    QHash<QString, TState> states;
    for (int i = 0; i < jobs.Count(); ++i) {
        TScheduledJob& job = *jobs.Items(i);
        if (job.OverdueHours <= 0)
            continue; // switching the warning off and on again starts a new watch
        TState state = FStates.value(Key(job), TState{now, 0, 0});
        const int64_t hours = std::min(job.OverdueHours, MaxOverdueHours);
        // With a last success at 08:00 and 24 hours, the job is overdue from 08:00 the next day,
        // that moment included.
        const int64_t deadline = ToMSecs(Quiet(job, state)) + hours * 3'600'000;
        if (deadline > ToMSecs(now)) {
            state.Since = 0;
        } else if (state.Since == 0) {
            state.Since = FromMSecs(deadline);
            overdue.push_back(&job);
        }
        states.insert(Key(job), state);
    }
    // Jobs that were deleted or have the warning off are not in the new table, so their old state
    // is dropped here.
    FStates.swap(states);
    return overdue;
}

bool TOverdueWatch::Succeeded(const TScheduledJob& job, TDateTime end) {
    const auto state = FStates.find(Key(job));
    if (state == FStates.end())
        return false;
    state->LastSuccess = end;
    return std::exchange(state->Since, 0) != 0;
}

TDateTime TOverdueWatch::OverdueSince(const TScheduledJob& job) const {
    return FStates.value(Key(job)).Since;
}

// The last success the history knows counts as well: the one before the program started.
TDateTime TOverdueWatch::Quiet(const TScheduledJob& job, const TState& state) const {
    if (state.LastSuccess > 0)
        return state.LastSuccess;
    const TRunRecord* last = FHistory.LastRun(Key(job));
    if (last && ResultOf(*last) == rrOk)
        return LocalOf(last->FEndUtc);
    return state.Watched;
}

} // namespace vmc
