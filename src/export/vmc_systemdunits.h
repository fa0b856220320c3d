// A job as a pair of systemd user units: a service that starts its program as a run would, and a timer
// that reproduces its schedule as far as systemd's calendar can.
#pragma once

#include "vmc_jobs.h"

#include <string>
#include <vector>

namespace vmc {

struct TSystemdUnits {
    std::string Name;    // without extension, the same for both units ("velmorcron-1-sicherung")
    std::string Service; // the text of Name.service
    std::string Timer;   // the text of Name.timer
    // Why the timer starts nothing by itself (its closest expression stands commented out in it); empty
    // when the schedule is reproduced.
    std::string Problem;
};

// The calendar expressions that together fire at the job's runs (each one OnCalendar= line); empty with
// the reason in problem when systemd cannot express the schedule.
std::vector<std::string> CalendarExpressions(const TScheduledJob& job, std::string& problem);

// position counts the job in its list from 1 and keeps the names of jobs with like titles apart.
TSystemdUnits SystemdUnits(const TScheduledJob& job, int position);

// One argument of a command line as systemd reads it: in double quotes, with its own specifier and
// variable signs doubled.
std::string SystemdQuoted(const std::string& word);

} // namespace vmc
