/*
 * Turns the events of event-driven jobs into lines for the services of the jobs they follow.
 * SystemdChains makes one chain per job and hands each event-driven job to ChainOf, which writes
 * in two directions: trigger lines go into the predecessor's chain, obstacles into the follower's
 * own. A chain is therefore complete only after the last job has been visited.
 */
#include "vmc_systemdchains.h"

#include "vmc_jobevents.h"

#include <algorithm>

namespace vmc {
namespace {

// The index of the exported job with this id, or jobs.size().
size_t IndexOf(const std::vector<const TScheduledJob*>& jobs, const std::string& id) {
    // An unknown id makes find_if return end(), so the difference is jobs.size(); the caller must
    // test for it before indexing.
    return static_cast<size_t>(
        std::find_if(jobs.begin(), jobs.end(), [&](const TScheduledJob* job) { return job->Id() == id; }) -
        jobs.begin());
}

void AddProblem(std::string& problems, const std::string& problem) {
    problems += problems.empty() ? problem : "; " + problem;
}

// Success is what SuccessExitStatus= allows, failure the state "failed", which a service that is restarted
// after failures enters only after its last attempt, as velmorCron's repetitions do.
std::string TriggerLines(TChainOutcome outcome, const std::string& service) {
    switch (outcome) {
    case coSucceeded:
        return "OnSuccess=" + service + "\n";
    case coFailed:
        return "OnFailure=" + service + "\n";
    // Either outcome counts as an end, so this case leaves the switch and gets both lines.
    case coEnded:
        break;
    }
    return "OnSuccess=" + service + "\nOnFailure=" + service + "\n";
}

void ChainOf(const std::vector<const TScheduledJob*>& jobs, const std::vector<std::string>& names,
             size_t follower, std::vector<TSystemdChain>& chains) {
    const TScheduledJob& job = *jobs[follower];
    const std::vector<TChainLink> links = ChainLinks(job.Events);
    // The reference stays valid because chains already has its full size.
    std::string& problem = chains[follower].Problem;
    if (job.Events.OnLogOn)
        AddProblem(problem, "systemd startet keinen Dienst beim Entsperren des Bildschirms");
    if (job.Events.OnNetwork)
        AddProblem(problem, "systemd startet keinen Dienst beim Aufbau einer Netzwerkverbindung");
    if (links.empty() && !job.Events.OnLogOn && !job.Events.OnNetwork)
        AddProblem(problem, "die Aufgabe folgt keiner anderen, systemd startet den Dienst nie");
    // With two predecessors, a trigger line in each would start the follower after the first one,
    // so none is written. A single link passes, since one is all.
    if (links.size() > 1 && job.Events.AfterAll) {
        AddProblem(problem,
                   "systemd startet einen Dienst nach einem seiner Vorgänger, nicht erst nach allen");
        return;
    }
    for (const TChainLink& link : links) {
        const size_t predecessor = IndexOf(jobs, link.JobId);
        if (predecessor < jobs.size()) {
            chains[predecessor].Triggers += TriggerLines(link.Outcome, names[follower] + ".service");
            continue;
        }
        // A predecessor outside the export is named by its title if the collection still holds it;
        // the remaining links are handled all the same.
        const TScheduledJob* gone = job.Collection() ? job.Collection()->FindById(link.JobId) : nullptr;
        AddProblem(problem, gone ? "der Vorgänger „" + gone->Title + "“ ist inaktiv und wird nicht exportiert"
                                 : std::string("Vorgänger fehlt"));
    }
}

} // namespace

std::vector<TSystemdChain> SystemdChains(const std::vector<const TScheduledJob*>& jobs,
                                         const std::vector<std::string>& names) {
    std::vector<TSystemdChain> chains(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i]->Frequency == frEvent)
            ChainOf(jobs, names, i, chains);
    // Added last, so that a job with several followers gets one heading above all their lines.
    for (TSystemdChain& chain : chains)
        if (!chain.Triggers.empty())
            chain.Triggers = "\n[Unit]\n# Die Aufgaben, die dieser folgen (OnSuccess= seit systemd 249)\n" +
                             chain.Triggers;
    return chains;
}

} // namespace vmc
