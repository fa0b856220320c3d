// The jobs a crontab import makes run at exactly cron's moments. For real crontab lines, those Debian's
// packages installed on this machine and a table of our own, the program's next 50 runs (each run's start
// fed back as its last run, as the scheduler does) equal the next 50 fire times of python3-croniter, an
// implementation of cron's rules of its own; and the last run the import enters is cron's latest moment
// before the import.
#include "case_name.h"
#include "test_files.h"
#include "vmc_crontab.h"
#include "vmc_datefmt.h"
#include "vmc_nextrun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace vmc::test {
namespace {

constexpr int RunCount = 50;
constexpr int64_t TickMSecs = 1000;

// Moments to import at: a Monday morning inside a window, the last half minute of a year, and the day
// before a leap day.
const TDateTime ImportMoments[] = {EncodeDateTime(2027, 1, 4, 10, 7, 30),
                                   EncodeDateTime(2027, 12, 31, 23, 59, 30),
                                   EncodeDateTime(2028, 2, 28, 17, 50, 10)};

std::string Minute(TDateTime x) {
    return FormatDateTime("yyyy-mm-dd\"T\"hh:nn", x);
}

struct TCronRequest {
    TDateTime Start;
    std::string Fields;
};

// croniter's moments for each request: the latest at or before its start, then the next RunCount.
std::vector<std::vector<std::string>> CronTimes(const std::vector<TCronRequest>& requests) {
    const std::string input = ::testing::TempDir() + "cron_requests_" + std::to_string(getpid());
    std::string text;
    for (const TCronRequest& r : requests)
        text += FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", r.Start) + "\t" + r.Fields + "\n";
    WriteFile(input, text);
    const std::string command =
        "/usr/bin/python3 " VMC_CRON_SCRIPT " " + std::to_string(RunCount) + " < " + input;
    std::vector<std::vector<std::string>> times;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string out;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            times.emplace_back(std::istream_iterator<std::string>(words),
                               std::istream_iterator<std::string>());
        }
    }
    std::filesystem::remove(input);
    EXPECT_EQ(times.size(), requests.size()) << command;
    return times;
}

// The next run as the scheduler meets it from the moment from on: the same answer at every midnight on
// the way and a tick before it, and due when it comes.
TDateTime NextRunAsTicksMeetIt(const TScheduledJob& job, int64_t from) {
    const int64_t next = ToMSecs(NextRunTime(job, FromMSecs(from)));
    EXPECT_GT(next, from) << "due at once at " << Minute(FromMSecs(from));
    for (int64_t day = from / MSecsPerDay + 1; day * MSecsPerDay < next; ++day)
        EXPECT_EQ(ToMSecs(NextRunTime(job, FromMSecs(day * MSecsPerDay))), next)
            << "at midnight before " << Minute(FromMSecs(next));
    EXPECT_EQ(ToMSecs(NextRunTime(job, FromMSecs(next - TickMSecs))), next);
    EXPECT_LE(ToMSecs(NextRunTime(job, FromMSecs(next))), next) << "not due at its own time";
    return FromMSecs(next);
}

std::vector<std::string> ProgramRuns(TScheduledJob& job, TDateTime importedAt) {
    std::vector<std::string> runs;
    int64_t from = ToMSecs(importedAt);
    for (int i = 0; i < RunCount; ++i) {
        const TDateTime run = NextRunAsTicksMeetIt(job, from);
        runs.push_back(Minute(run));
        job.SetLastRun(run);
        from = ToMSecs(run) + TickMSecs;
    }
    return runs;
}

TCrontabSource Source(bool systemForm, std::string user) {
    TCrontabSource source;
    source.SystemForm = systemForm;
    source.UserName = std::move(user);
    source.Home = "/";
    return source;
}

// Imports the line at each moment and compares the job's runs with cron's; false when it was refused.
bool ImportedRunsAsCronDoes(const std::string& line, const std::string& fields,
                            const TCrontabSource& source) {
    std::vector<TCronRequest> requests;
    for (TDateTime at : ImportMoments)
        requests.push_back({at, fields});
    const std::vector<std::vector<std::string>> cron = CronTimes(requests);
    for (size_t i = 0; i < requests.size() && i < cron.size(); ++i) {
        SCOPED_TRACE("imported at " + Minute(requests[i].Start) + ": " + line);
        TJobStorage storage;
        const TCrontabImport import = ImportCrontab(storage, line + "\n", source, requests[i].Start, false);
        if (import.Count(coMade) != 1) {
            EXPECT_EQ(import.Count(coRefused), 1);
            return false;
        }
        TScheduledJob& job = *storage.JobList().Items(0);
        EXPECT_EQ(Minute(job.LastRun()), cron[i].front()) << "the last run cron made before the import";
        EXPECT_EQ(ProgramRuns(job, requests[i].Start),
                  std::vector<std::string>(cron[i].begin() + 1, cron[i].end()));
    }
    return true;
}

struct TCronLineCase : TNamedCase {
    const char* Fields;
};

class CrontabRuns : public ::testing::TestWithParam<TCronLineCase> {};

TEST_P(CrontabRuns, EqualCronsFireTimes) {
    const std::string fields = GetParam().Fields;
    EXPECT_TRUE(ImportedRunsAsCronDoes(fields + " echo Zeile", fields, Source(false, "nutzer")))
        << "the line was refused";
}

const TCronLineCase OwnLines[] = {
    {"QuarterHoursOfWorkingHours", "*/15 9-17 * * 1-5"},
    {"EveryMinute", "* * * * *"},
    {"EveryMinuteOfTheLastHour", "* 23 * * *"},
    {"TwiceADay", "0 8,20 * * *"},
    {"EveryTwoHours", "0 */2 * * *"},
    {"EveryOtherHourAtTwentyThree", "23 0-23/2 * * *"},
    {"HalfHourlyFromFivePast", "5,35 * * * *"},
    {"HourRangeWithStep", "30 6-18/3 * * *"},
    {"MinuteRangeWithStepInOneHour", "10-50/10 3 * * *"},
    {"MinuteListAndHourList", "0,20,40 7,8 * * *"},
    {"NightlyAtHalfPastTwo", "30 2 * * *"},
    {"SundayAsSeven", "45 23 * * 7"},
    {"WeekdayByName", "0 7 * * SAT"},
    {"WeekdayList", "0 7 * * 0,6"},
    {"EveryOtherWeekday", "0 12 * * */2"},
    {"FifteenthOfTheMonth", "0 3 15 * *"},
    {"Quarterly", "0 0 1 */3 *"},
    {"MarchAndSeptember", "15 4 28 3,9 *"},
    {"MonthByName", "0 6 28 feb *"},
    {"DayOfMonthWithStarWeekdays", "0 5 10 * */1"},
    {"Hourly", "@hourly"},
    {"Daily", "@daily"},
    {"Midnight", "@midnight"},
    {"Weekly", "@weekly"},
    {"Monthly", "@monthly"},
    {"Yearly", "@yearly"},
    {"Annually", "@annually"},
};

INSTANTIATE_TEST_SUITE_P(OwnLines, CrontabRuns, ::testing::ValuesIn(OwnLines), TCaseName());

struct TSystemLine {
    std::string Text;
    std::string Fields;
    std::string User;
};

std::string NextWord(std::istringstream& words) {
    std::string word;
    words >> word;
    return word;
}

// The job lines of /etc/crontab and /etc/cron.d as cron reads them there: time fields, user, command.
// Cron leaves out files in cron.d whose names hold a dot, such as the packages' placeholders.
std::vector<TSystemLine> SystemLines() {
    std::vector<std::string> files{"/etc/crontab"};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/etc/cron.d", error))
        if (entry.is_regular_file() && entry.path().filename().string().find('.') == std::string::npos)
            files.push_back(entry.path().string());
    std::vector<TSystemLine> lines;
    for (const std::string& file : files) {
        std::istringstream text(ReadFile(file));
        for (std::string line; std::getline(text, line);) {
            std::istringstream words(line);
            TSystemLine system{line, NextWord(words), {}};
            const char first = system.Fields.empty() ? '#' : system.Fields.front();
            if (first != '*' && first != '@' && (first < '0' || first > '9'))
                continue; // comments, blank lines and settings
            for (int i = 0; first != '@' && i < 4; ++i)
                system.Fields += " " + NextWord(words);
            system.User = NextWord(words);
            if (system.Fields != "@reboot")
                lines.push_back(system);
        }
    }
    return lines;
}

TEST(CrontabRunsOfThisMachine, EqualCronsFireTimes) {
    const std::vector<TSystemLine> lines = SystemLines();
    ASSERT_FALSE(lines.empty()) << "no job line in /etc/crontab or /etc/cron.d";
    int imported = 0;
    for (const TSystemLine& line : lines)
        if (ImportedRunsAsCronDoes(line.Text, line.Fields, Source(true, line.User)))
            ++imported;
        else
            std::printf("nicht übernommen, wie es sein soll: %s\n", line.Text.c_str());
    EXPECT_GT(imported, 0);
}

} // namespace
} // namespace vmc::test
