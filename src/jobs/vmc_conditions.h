// The conditions a job's run waits for when it comes due: mains power, a network, a folder. What the
// machine's services tell about them comes from the watchers through TConditionState; this part only
// judges a job by it.
#pragma once

#include "vmc_jobs.h"

#include <cstdint>
#include <string>

namespace vmc {

enum TConditionKind : uint8_t { ckNone, ckMains, ckNetwork, ckFolder };

// What the machine is like now. A service that does not answer counts as met: no job waits for a service
// that is not there.
class TConditionState {
public:
    virtual ~TConditionState() = default;
    virtual bool OnMains() const = 0;
    virtual bool NetworkUp(bool unmetered) const = 0;
    virtual bool FolderPresent(const std::string& path) const = 0;
};

// The first of the job's conditions that is not met, ckNone when all are (or the job has none).
TConditionKind UnmetCondition(const TScheduledJob& job, const TConditionState& state);
bool HasConditions(const TScheduledJob& job);
// "Stromnetz", "Netzwerk", "Ordner /media/backup": what the job waits for, as the log and lists say it.
std::string ConditionText(const TScheduledJob& job, TConditionKind kind);
// "mains", "network", "folder": the condition as scripts read it.
const char* ConditionKey(TConditionKind kind);

} // namespace vmc
