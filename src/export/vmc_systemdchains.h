// Jobs that follow others, as systemd starts them: OnSuccess= and OnFailure= in the predecessor's service
// name the follower's service. systemd starts a unit after any one of the units that name it, never after
// all of several, and has no other events of velmorCron (the unlock, a network connection).
#pragma once

#include "vmc_jobs.h"

#include <string>
#include <vector>

namespace vmc {

struct TSystemdChain {
    // For a predecessor: the lines its service ends with, a [Unit] section naming its followers' services;
    // empty when none follows it.
    std::string Triggers;
    // For a follower: what systemd cannot do of its events; empty when the predecessors start it as asked.
    std::string Problem;
};

// By the index of the jobs exported, whose units carry the names given in the same order.
std::vector<TSystemdChain> SystemdChains(const std::vector<const TScheduledJob*>& jobs,
                                         const std::vector<std::string>& names);

} // namespace vmc
