// The events of a job of the kind frEvent: the predecessors it follows, read from and written to the lines
// the job file keeps, the texts that name them, and when a chain of them has come to its end.
#pragma once

#include "vmc_datetime.h"
#include "vmc_jobs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vmc {

// What a predecessor's run must come to: success, failure, or any end.
enum TChainOutcome : uint8_t { coSucceeded, coFailed, coEnded };

struct TChainLink {
    std::string JobId; // empty when the line in the job file could not be read: no job has it
    TChainOutcome Outcome = coEnded;
    bool operator==(const TChainLink&) const = default;
};

std::vector<TChainLink> ChainLinks(const TJobEvents& events);
void SetChainLinks(TJobEvents& events, const std::vector<TChainLink>& links);

// "erfolgreich", "fehlgeschlagen", "beendet".
const char* ChainOutcomeText(TChainOutcome outcome);
// "Aufgabe "A" (erfolgreich)", or "Vorgänger fehlt (erfolgreich)" once the predecessor is deleted.
std::string PredecessorText(const TJobList& jobs, const TChainLink& link);
// The schedule text: "nach Aufgabe "A" (erfolgreich) und Aufgabe "B" (beendet)", "oder" with "nach einer";
// a deleted predecessor is "einer gelöschten Aufgabe" and the chain's text ends in "; Vorgänger fehlt";
// "bei der Anmeldung und beim Entsperren des Bildschirms", "wenn eine Netzwerkverbindung hergestellt wird",
// each after the one before with "oder".
std::string EventText(const TScheduledJob& job);

// The events as the log's start line and the next run name them.
inline constexpr const char* NetworkEventText = "nach dem Aufbau einer Netzwerkverbindung";
inline constexpr const char* LogOnEventText = "nach der Anmeldung";
inline constexpr const char* UnlockEventText = "nach dem Entsperren des Bildschirms";

// Whether the job waits for events of this kind.
bool WaitsFor(const TScheduledJob& job, TJobEventKind kind);

// Notes that the predecessor's run, ended at end, came to what job waits for.
void NoteChainMet(TScheduledJob& job, const std::string& predecessorId, TDateTime end);
// Whether the predecessors have ended as asked since the job's last run: all of them, or any one.
bool ChainReady(const TScheduledJob& job);

// The titles of the jobs through which links, given to the job with jobId, would close a circle, starting and
// ending with that job's own title ("B", "A", "B"); empty when they close none.
std::vector<std::string> ChainCircle(const TJobList& jobs, const std::string& jobId, const std::string& title,
                                     const std::vector<TChainLink>& links);

} // namespace vmc
