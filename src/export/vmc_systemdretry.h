// What a job does after a failure, as far as a systemd service can do the same: repetitions become
// restarts, the success codes its SuccessExitStatus=; the warning for a silent job has no systemd form.
#pragma once

#include "vmc_jobs.h"

#include <string>

namespace vmc {

// Lines that end the service's text: its restart settings and, for the start limit, a second [Unit]
// section; comments for what systemd does otherwise. Empty for a job with no such settings.
std::string FailureHandlingText(const TScheduledJob& job);
// Why the units leave something of the job out that is not its schedule; empty when nothing is.
std::string UnexportedText(const TScheduledJob& job);

} // namespace vmc
