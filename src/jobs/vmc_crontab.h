// A crontab brought over: every line of a crontab(5) file becomes a job that runs at exactly cron's
// moments and as cron runs it, or is named with the reason why it cannot.
#pragma once

#include "vmc_datetime.h"
#include "vmc_jobs.h"

#include <string>
#include <string_view>
#include <vector>

namespace vmc {

// Whose crontab it is. Cron runs a line as the crontab's owner; velmorCron runs its jobs as the user
// who runs it, so a line of another user cannot come over.
struct TCrontabSource {
    // Each line names its user after the time fields, as /etc/crontab and the files in /etc/cron.d do.
    bool SystemForm = false;
    std::string UserName;
    std::string Home; // where cron starts the commands unless the file sets HOME
};

// The user running the program, from the system's user data base.
TCrontabSource CurrentUserSource(bool systemForm);
// /etc/crontab and the files in /etc/cron.d carry the user field; crontab -l and a user's file do not.
bool IsSystemCrontabPath(std::string_view path);

enum TCrontabOutcome { coMade, coPresent, coRefused };

struct TCrontabLine {
    int Number = 0; // from 1
    std::string Text;
    TCrontabOutcome Outcome = coRefused;
    // Made or present: the job's title, schedule and command line; refused: why.
    std::string Detail;
};

struct TCrontabImport {
    // The lines that became a job, were one already, or were refused; comments, blank lines and the
    // settings taken over are left out.
    std::vector<TCrontabLine> Lines;
    int Count(TCrontabOutcome outcome) const;
};

// Adds a job for every line that is not one already (same command, same schedule); with dryRun nothing
// is added. Each job's last run is the moment cron last started its line before now, so that it goes on
// where cron stands.
TCrontabImport ImportCrontab(TJobStorage& storage, const std::string& text, const TCrontabSource& source,
                             TDateTime now, bool dryRun);

// "Zeile 3: ..." for one line of the outcome.
std::string CrontabLineText(const TCrontabLine& line);
// "2 Aufgaben angelegt, 1 schon vorhanden, 1 Zeile nicht übernommen."; dryRun speaks of what would be made.
std::string CrontabSummary(const TCrontabImport& import, bool dryRun);

} // namespace vmc
