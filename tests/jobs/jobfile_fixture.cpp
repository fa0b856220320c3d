/*
 * Prepares the files and data that job file tests work on. A temporary folder lives as long as its
 * object, and fixtures are read from the folder named by VMC_TEST_DATA. The other helpers build or
 * reduce documents as plain text and fill a storage with one known job.
 */
#include "jobfile_fixture.h"

#include "vmc_atomicfile.h"

#include <cstdlib>
#include <regex>
#include <sstream>

namespace vmc::test {

TTempFolder::TTempFolder() {
    // mkdtemp writes the final name over the X characters, so it needs a buffer of its own that
    // can be changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "vmc-test-XXXXXX").string();
    FPath = ::mkdtemp(pattern.data());
}

TTempFolder::~TTempFolder() {
    // With an error code, remove_all reports a failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string ReadFixture(const std::string& name) {
    return ReadWholeFile(std::string(VMC_TEST_DATA) + "/" + name);
}

std::string WithoutIdLines(const std::string& document, int* count) {
    static const std::regex IdLine(
        "\\s*<Id>[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}</Id>\r\n");
    std::string rest;
    int found = 0;
    std::istringstream lines(document);
    std::string line;
    while (std::getline(lines, line)) {
        // getline drops the line feed, which the pattern needs; a last line without one stays
        // without.
        const std::string whole = line + (lines.eof() ? "" : "\n");
        if (std::regex_match(whole, IdLine))
            ++found;
        else
            rest += whole;
    }
    if (count)
        *count = found;
    return rest;
}

void FillWorkedExample(TJobStorage& storage) {
    storage.HideSendToTrayWarning = true;
    TScheduledJob* job = storage.JobList().Add();
    job->Active = true;
    job->Title = "Sicherung";
    job->Command = "C:\\Werkzeuge\\sicherung.cmd";
    job->Directory = "C:\\Werkzeuge";
    job->Hidden = true;
    job->CaptureOutput = true;
    job->Frequency = frDaily;
    job->WeekDays = {wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday};
    job->SetLastRun(EncodeDateTime(2007, 3, 5, 17, 0, 2, 125));
    job->StartTime = EncodeTime(8, 0, 0);
    job->EndTime = EncodeTime(18, 0, 0);
    job->Interval = 60;
    job->SuccessMail.Subject = "[velmorCron] Aufgabe erfolgreich ausgeführt";
    job->FailureMail.Subject = "[velmorCron] Aufgabe nicht oder fehlerhaft ausgeführt";
}

std::string DocumentWithJobs(const std::string& jobs, const std::string& rootAttributes) {
    return "<data" + rootAttributes + "><TJobStorage><JobList>" + jobs + "</JobList></TJobStorage></data>";
}

} // namespace vmc::test
