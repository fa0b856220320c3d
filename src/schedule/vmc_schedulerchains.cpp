// The events of jobs of the kind frEvent: a predecessor's handled run starts each job whose chain it
// completes, a network connection, the log-on and the unlock each job that waits for them.
#include "vmc_jobevents.h"
#include "vmc_scheduler.h"

namespace vmc {
namespace {

TChainOutcome EndedAs(TRunVerdict verdict) {
    switch (verdict) {
    case rvSucceeded:
        return coSucceeded;
    case rvFailed:
        return coFailed;
    case rvNeither:
        break;
    }
    return coEnded;
}

TRunTrigger TriggerOf(TJobEventKind kind) {
    switch (kind) {
    case ekAfterJob:
        return rtAfterJob;
    case ekNetwork:
        return rtNetwork;
    case ekLogOn:
        break;
    }
    return rtLogOn;
}

bool Meets(TChainOutcome wanted, TChainOutcome ended) {
    return wanted == coEnded || wanted == ended;
}

} // namespace

void TScheduler::FollowChains(const TScheduledJob& predecessor, const TRunOutcome& outcome, TDateTime end) {
    const TChainOutcome ended = EndedAs(outcome.Verdict());
    const std::string event =
        "nach " + JobText(predecessor).toStdString() + " (" + ChainOutcomeText(ended) + ")";
    for (int i = 0; i < FStorage.JobList().Count(); ++i) {
        TScheduledJob& job = *FStorage.JobList().Items(i);
        if (job.Frequency != frEvent || &job == &predecessor)
            continue;
        bool met = false;
        for (const TChainLink& link : ChainLinks(job.Events))
            met = met || (link.JobId == predecessor.Id() && Meets(link.Outcome, ended));
        if (!met)
            continue;
        NoteChainMet(job, predecessor.Id(), end);
        if (job.Active && !job.FSuspended && ChainReady(job)) {
            job.FEventPending = event;
            job.FEventKind = ekAfterJob;
            StartPendingEvent(job);
        }
    }
}

void TScheduler::FollowEvent(TJobEventKind kind, const char* event) {
    for (int i = 0; i < FStorage.JobList().Count(); ++i) {
        TScheduledJob& job = *FStorage.JobList().Items(i);
        if (job.Frequency != frEvent || !WaitsFor(job, kind) || !job.Active || job.FSuspended)
            continue;
        job.FEventPending = event;
        job.FEventKind = kind;
        StartPendingEvent(job);
    }
}

// An event that comes while the job runs waits for its end; the tick starts it then.
bool TScheduler::StartPendingEvent(TScheduledJob& job) {
    if (job.FEventPending.empty() || !FSchedulerActive || !job.Active || job.FSuspended ||
        FEngine.EndRequested() || !FEngine.MayStart(job) || FWake.Sleeping())
        return false;
    const QString notice = JobText(job) + " startet " + QString::fromStdString(job.FEventPending) + ".";
    if (!FEngine.Run(job, TriggerOf(job.FEventKind), notice))
        return false;
    job.FEventPending.clear();
    emit RefreshJobList();
    return true;
}

} // namespace vmc
