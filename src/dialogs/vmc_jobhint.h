// What keeps a job from ever running or from starting, as the job editor points it out beside its
// next-run preview. The job is stored as entered all the same: the user may create the program or the
// folder later, or pick the weekdays on another day.
#pragma once

#include "vmc_jobs.h"

#include <QStringList>

namespace vmc {

// One sentence per fault, each beginning with "Hinweis:"; empty when the job can run. The schedule is
// looked at only for an active job, since an inactive one shows no schedule.
QStringList JobHints(const TScheduledJob& job);

// A program given with an absolute path must be that file. A relative one is looked for in the working
// folder (the current folder without one), and a bare name also on PATH, as the program is started.
bool ProgramFound(const QString& command, const QString& directory);

} // namespace vmc
