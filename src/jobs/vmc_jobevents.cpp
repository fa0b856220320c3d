/*
 * Turns the lines of a job's events into links and back, decides from the links whether a chained
 * job is ready, looks for circles among chained jobs, and words the events in German. AfterJobs is
 * the only record of the links: ChainLinks parses it afresh on each call and SetChainLinks
 * replaces it whole. NoteChainMet stores end times in the job, which ChainReady later compares
 * with its last run. An id that finds no job is worded as a missing predecessor, not treated as an
 * error.
 */
#include "vmc_jobevents.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vmc {
namespace {

// The keys the job file's lines begin with, by TChainOutcome.
constexpr std::array<std::string_view, 3> OutcomeKeys{"succeeded", "failed", "ended"};

// Cuts at the first blank: "failed 42" gives JobId "42" and coFailed. A line with no blank or an
// unknown key gives an empty id with coEnded.
TChainLink LinkOf(std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return {};
    const auto key = std::find(OutcomeKeys.begin(), OutcomeKeys.end(), line.substr(0, blank));
    if (key == OutcomeKeys.end())
        return {};
    // The position in OutcomeKeys becomes the enum value, so the array must keep the order of
    // TChainOutcome.
    return {std::string(line.substr(blank + 1)), static_cast<TChainOutcome>(key - OutcomeKeys.begin())};
}

std::string QuotedJob(const std::string& title) {
    return "Aufgabe \"" + title + "\"";
}

// An end in the same millisecond as the last run still counts. Older entries need no clearing:
// once LastRun is later than they are, they no longer match.
bool MetSince(const TScheduledJob& job, const std::string& id) {
    return std::any_of(job.FChainMet.begin(), job.FChainMet.end(), [&](const auto& met) {
        return met.first == id && ToMSecs(met.second) >= ToMSecs(job.LastRun());
    });
}

// Depth first along the predecessors from id; path holds the jobs walked to it.
bool ReachesJob(const TJobList& jobs, const std::string& id, const std::string& target,
                std::vector<const TScheduledJob*>& path) {
    const TScheduledJob* job = jobs.FindById(id);
    // A job already on the path ends this branch; without that, a circle that does not touch
    // target would recurse without end.
    if (!job || std::find(path.begin(), path.end(), job) != path.end())
        return false;
    path.push_back(job);
    if (job->Frequency == frEvent)
        for (const TChainLink& link : ChainLinks(job->Events))
            if (link.JobId == target || ReachesJob(jobs, link.JobId, target, path))
                return true;
    // Dead ends leave the path again, while a hit returns before this, so path then holds just the
    // route to target.
    path.pop_back();
    return false;
}

std::string ChainText(const TScheduledJob& job, const std::vector<TChainLink>& links) {
    std::string text = "nach ";
    bool missing = false;
    for (size_t i = 0; i < links.size(); ++i) {
        // Three links give "A, B und C": at i = 1, 2 < 3 takes the comma; at i = 2 the last link
        // takes the word.
        if (i > 0)
            text += i + 1 < links.size() ? ", " : (job.Events.AfterAll ? " und " : " oder ");
        const TScheduledJob* predecessor = links[i].JobId.empty() || !job.Collection()
                                               ? nullptr
                                               : job.Collection()->FindById(links[i].JobId);
        missing = missing || !predecessor;
        text += predecessor ? QuotedJob(predecessor->Title) : std::string("einer gelöschten Aufgabe");
        text += std::string(" (") + ChainOutcomeText(links[i].Outcome) + ")";
    }
    return missing ? text + "; Vorgänger fehlt" : text;
}

} // namespace

std::vector<TChainLink> ChainLinks(const TJobEvents& events) {
    std::vector<TChainLink> links;
    links.reserve(events.AfterJobs.size());
    for (const std::string& line : events.AfterJobs)
        links.push_back(LinkOf(line));
    return links;
}

void SetChainLinks(TJobEvents& events, const std::vector<TChainLink>& links) {
    events.AfterJobs.clear();
    for (const TChainLink& link : links)
        events.AfterJobs.push_back(std::string(OutcomeKeys[link.Outcome]) + " " + link.JobId);
}

const char* ChainOutcomeText(TChainOutcome outcome) {
    switch (outcome) {
    case coSucceeded:
        return "erfolgreich";
    case coFailed:
        return "fehlgeschlagen";
    case coEnded:
        break;
    }
    return "beendet";
}

std::string PredecessorText(const TJobList& jobs, const TChainLink& link) {
    const TScheduledJob* predecessor = link.JobId.empty() ? nullptr : jobs.FindById(link.JobId);
    const std::string outcome = std::string(" (") + ChainOutcomeText(link.Outcome) + ")";
    return (predecessor ? QuotedJob(predecessor->Title) : std::string("Vorgänger fehlt")) + outcome;
}

std::string EventText(const TScheduledJob& job) {
    const std::vector<TChainLink> links = ChainLinks(job.Events);
    std::vector<std::string> parts;
    if (!links.empty())
        parts.push_back(ChainText(job, links));
    if (job.Events.OnLogOn)
        parts.emplace_back("bei der Anmeldung und beim Entsperren des Bildschirms");
    if (job.Events.OnNetwork)
        parts.emplace_back("wenn eine Netzwerkverbindung hergestellt wird");
    if (parts.empty())
        return "bei Ereignis (keines gewählt)";
    std::string text = parts.front();
    for (size_t i = 1; i < parts.size(); ++i)
        text += " oder " + parts[i];
    return text;
}

bool WaitsFor(const TScheduledJob& job, TJobEventKind kind) {
    switch (kind) {
    case ekAfterJob:
        return !job.Events.AfterJobs.empty();
    case ekNetwork:
        return job.Events.OnNetwork;
    case ekLogOn:
        break;
    }
    return job.Events.OnLogOn;
}

// Keeps one entry per predecessor: a later run overwrites the end time, so repeated runs do not
// lengthen the list.
void NoteChainMet(TScheduledJob& job, const std::string& predecessorId, TDateTime end) {
    for (auto& met : job.FChainMet)
        if (met.first == predecessorId) {
            met.second = end;
            return;
        }
    job.FChainMet.emplace_back(predecessorId, end);
}

bool ChainReady(const TScheduledJob& job) {
    const std::vector<TChainLink> links = ChainLinks(job.Events);
    const auto met = [&](const TChainLink& link) { return MetSince(job, link.JobId); };
    // all_of is true for an empty range, so without this a job with AfterAll and no predecessors
    // would count as ready.
    if (links.empty())
        return false;
    return job.Events.AfterAll ? std::all_of(links.begin(), links.end(), met)
                               : std::any_of(links.begin(), links.end(), met);
}

std::vector<std::string> ChainCircle(const TJobList& jobs, const std::string& jobId, const std::string& title,
                                     const std::vector<TChainLink>& links) {
    for (const TChainLink& link : links) {
        std::vector<const TScheduledJob*> path;
        // A link to the job itself closes a circle with an empty path, giving "A", "A". If A is to
        // follow B, B follows C and C follows A, path is B, C and the result "A", "B", "C", "A".
        if (link.JobId != jobId && !ReachesJob(jobs, link.JobId, jobId, path))
            continue;
        std::vector<std::string> titles{title};
        for (const TScheduledJob* job : path)
            titles.push_back(job->Title);
        titles.push_back(title);
        return titles;
    }
    return {};
}

} // namespace vmc
