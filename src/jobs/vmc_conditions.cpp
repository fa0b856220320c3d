/*
 * Judges a job by the state passed in and puts the result into words for people and for scripts;
 * nothing is kept between calls.
 */
#include "vmc_conditions.h"

namespace vmc {

TConditionKind UnmetCondition(const TScheduledJob& job, const TConditionState& state) {
    if (job.OnlyOnMains && !state.OnMains())
        return ckMains;
    // NotMetered only narrows the network condition: without OnlyOnNetwork it is never looked at,
    // which is why HasConditions leaves it out. A job lacking both mains and network reports
    // ckMains.
    if (job.OnlyOnNetwork && !state.NetworkUp(job.NotMetered))
        return ckNetwork;
    if (!job.RequiredFolder.empty() && !state.FolderPresent(job.RequiredFolder))
        return ckFolder;
    return ckNone;
}

bool HasConditions(const TScheduledJob& job) {
    return job.OnlyOnMains || job.OnlyOnNetwork || !job.RequiredFolder.empty();
}

std::string ConditionText(const TScheduledJob& job, TConditionKind kind) {
    switch (kind) {
    case ckMains:
        return "Stromnetz";
    case ckNetwork:
        return "Netzwerk";
    case ckFolder:
        return "Ordner " + job.RequiredFolder;
    case ckNone:
        break;
    }
    return {};
}

const char* ConditionKey(TConditionKind kind) {
    switch (kind) {
    case ckMains:
        return "mains";
    case ckNetwork:
        return "network";
    case ckFolder:
        return "folder";
    case ckNone:
        break;
    }
    return "";
}

} // namespace vmc
