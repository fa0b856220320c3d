// The mails that report a job's state rather than one run: that it runs again after failures, and that
// it has had no successful run for too long. Both go to the addresses of the job's failure mail, and only
// when that mail is enabled.
#pragma once

#include "vmc_jobs.h"
#include "vmc_statusmail.h"

#include <optional>

namespace vmc {

// The job's run that started at its LastRun succeeded after failures that began with the run started
// at failedSince.
std::optional<TStatusMail> ComposeRecoveryMail(const TScheduledJob& job, TDateTime failedSince);
// The job has been overdue since since.
std::optional<TStatusMail> ComposeOverdueMail(const TScheduledJob& job, TDateTime since);

} // namespace vmc
