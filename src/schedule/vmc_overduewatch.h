// The warning for a job that has gone silent: when its last successful run, or, for a job that has not
// succeeded since it is watched, the moment the warning was switched on or the job file was loaded, lies
// longer back than the job's hours, the job is overdue. Each silent period is reported once; a success
// ends it. Looked at on every tick, whether the job is suspended or the scheduler is off.
#pragma once

#include "vmc_jobs.h"

#include <QHash>

#include <vector>

namespace vmc {

class TRunHistory;

class TOverdueWatch {
public:
    explicit TOverdueWatch(const TRunHistory& history) : FHistory(history) {}

    // Looks at every job that asks for the warning; returns those that have become overdue just now.
    std::vector<TScheduledJob*> Check(const TJobList& jobs, TDateTime now);
    // A run of the job succeeded and ended at end; true when this ends a silence that was reported.
    bool Succeeded(const TScheduledJob& job, TDateTime end);
    // The moment the job became overdue, 0 when it is not.
    TDateTime OverdueSince(const TScheduledJob& job) const;

private:
    struct TState {
        TDateTime Watched = 0;     // since when the job is watched
        TDateTime LastSuccess = 0; // the end of its last successful run seen here
        TDateTime Since = 0;       // when it became overdue, 0 while it is not
    };

    TDateTime Quiet(const TScheduledJob& job, const TState& state) const;

    const TRunHistory& FHistory;
    QHash<QString, TState> FStates;
};

} // namespace vmc
