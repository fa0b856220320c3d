// A job as a pair of systemd user units: a service that starts its program as a run would, and a timer
// that reproduces its schedule where systemd's calendar can.
#pragma once

#include "vmc_jobs.h"
#include "vmc_systemdchains.h"

#include <string>
#include <vector>

namespace vmc {

struct TSystemdUnits {
    std::string Name;    // without extension, the same for both units ("velmorcron-sicherung")
    std::string Service; // the text of Name.service; empty when systemd cannot start the program exactly
    std::string Timer;   // the text of Name.timer; empty when systemd cannot express the schedule
    // Why a unit is missing; empty when both are there. A service without a timer names the closest
    // calendar expression in a comment.
    std::string Problem;
};

// The first line of every file the export writes: a later export removes such a file when its job is
// gone, and never touches a file without it.
extern const char* const SystemdExportHeader;

// The calendar expressions that together fire at the job's runs (each one OnCalendar= line); empty with
// the reason in problem when systemd cannot express the schedule.
std::vector<std::string> CalendarExpressions(const TScheduledJob& job, std::string& problem);

// The chain ends the service with the followers it starts; a job that follows others gets only its service,
// which its predecessors start, with what systemd cannot do of its chain as the problem and a comment.
TSystemdUnits SystemdUnits(const TScheduledJob& job, const std::string& name,
                           const TSystemdChain& chain = {});

// The unit names of jobs with these titles, in the same order: from the titles, so that a name stays
// when other jobs are added or deleted.
std::vector<std::string> SystemdUnitNames(const std::vector<std::string>& titles);

// One word of a command line as systemd reads it without replacing variables (ExecStart=:): in double
// quotes, with its specifier signs doubled and control characters in C's escape form.
std::string SystemdQuoted(const std::string& word);

} // namespace vmc
