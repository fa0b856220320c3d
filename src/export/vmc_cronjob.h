// A job as a Kubernetes CronJob (batch/v1): its schedule in cron's five fields in the local time zone,
// its program and words as the container's exact argument list, its limits and catch-up as the
// CronJob's own settings.
#pragma once

#include "vmc_jobs.h"

#include <string>
#include <vector>

namespace vmc {

struct TCronSchedule {
    std::string Expression; // five fields; the closest form when Problem is not empty
    std::string Problem;    // what cron cannot express; empty when Expression names exactly the job's runs
};

TCronSchedule CronSchedule(const TScheduledJob& job);

struct TCronJobTarget {
    std::string Image;
    std::string Namespace; // empty: the namespace kubectl uses
    std::string TimeZone;  // an IANA name such as "Europe/Berlin"
};

struct TCronJobManifest {
    std::string Name; // the CronJob's name, also the file's without ".yaml"
    std::string Text; // empty when the job's command cannot be written (Problem says why)
    // What the CronJob does not carry over: it is then suspended, with its closest form, until someone
    // edits it by hand.
    std::string Problem;
    // What cron does otherwise than the scheduler without a need to suspend the CronJob for it (the runs
    // in the hour that comes twice when summer time ends), for a comment in the manifest and a warning.
    std::string Warning;
};

// The first line of every manifest the export writes: a later export removes such a file when its job
// is gone, and never touches a file without it.
extern const char* const CronJobExportHeader;

TCronJobManifest CronJobManifest(const TScheduledJob& job, const std::string& name,
                                 const TCronJobTarget& target);

// Names as Kubernetes takes them for a CronJob (DNS-1123, at most 52 characters), in the order of the
// titles.
std::vector<std::string> CronJobNames(const std::vector<std::string>& titles);

// Kubernetes retries a failed run as often as the job's template says; a job without retries gets none.
int BackoffLimit(const TScheduledJob& job);

// A namespace as Kubernetes accepts it: a DNS-1123 label.
bool IsNamespaceName(const std::string& name);

} // namespace vmc
