// Jobs of the tests that run a shell script.
#pragma once

#include "vmc_datetime.h"
#include "vmc_jobs.h"

#include <string>

namespace vmc::test {

// An active job that runs "sh -c script", with the job list's default schedule.
inline TScheduledJob& AddScriptJob(TJobStorage& storage, const std::string& title,
                                   const std::string& script) {
    TScheduledJob& job = *storage.JobList().Add();
    job.Active = true;
    job.Title = title;
    job.Command = "/bin/sh";
    job.Parameters = "-c '" + script + "'";
    return job;
}

// A job of the scheduler tests: a shell script, daily from 09:00 to 18:00 every hour on every day.
inline TScheduledJob& AddShellJob(TJobStorage& storage, const std::string& title, const std::string& script) {
    TScheduledJob& job = AddScriptJob(storage, title, script);
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays(127);
    job.StartTime = EncodeTime(9, 0, 0);
    job.EndTime = EncodeTime(18, 0, 0);
    job.Interval = 60;
    return job;
}

} // namespace vmc::test
