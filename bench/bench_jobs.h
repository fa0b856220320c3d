// The varied jobs of the benchmarks with large job lists: titles with characters the file escapes, every
// kind of schedule, last runs spread over a year, mails with and without attachments.
#pragma once

#include "vmc_jobs.h"

#include <string>

namespace vmc {

inline void FillJob(TScheduledJob& job, int i) {
    job.Active = i % 3 != 0;
    job.Title = "Aufgabe Nr. " + std::to_string(i) + (i % 7 == 0 ? " & <Sicherung>" : "");
    job.Command = "/usr/local/bin/werkzeug-" + std::to_string(i % 50);
    job.Parameters = i % 2 ? "--alles --ziel \"/srv/sicherung\"" : "";
    job.Directory = "/home/anwender/arbeit";
    job.Hidden = i % 2 == 0;
    job.CaptureOutput = i % 4 == 0;
    job.Frequency = static_cast<TScheduleFrequency>(i % 5);
    job.WeekDays = TWeekDays(static_cast<uint8_t>(i % 128));
    job.WeekDay = static_cast<TWeekDay>(i % 7);
    job.SetLastRun(i % 5 ? EncodeDateTime(2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, i % 1000)
                         : 0);
    job.DateTime = EncodeTime(i % 24, (i * 7) % 60, 0);
    job.StartTime = EncodeTime(8, 0, 0);
    job.EndTime = EncodeTime(18, 0, 0);
    job.Interval = static_cast<uint16_t>(1 + i % 120);
    job.Day = i % 37 - 5;
    job.MaxTimeOut = i % 3 ? 0 : 30;
    job.SuccessMail.Subject = "[velmorCron] Aufgabe erfolgreich ausgeführt";
    job.FailureMail.Subject = "[velmorCron] Aufgabe nicht oder fehlerhaft ausgeführt";
    job.FailureMail.Enabled = i % 2 == 1;
    job.FailureMail.Recipient = "admin@example.org;ops@example.org";
    if (i % 10 == 0)
        job.FailureMail.Attachments = {"/var/log/werkzeug.log", "", "/tmp/bericht.txt"};
}

} // namespace vmc
