/*
 * Gives the job file tests a scratch folder on disk, fixture text, one fully filled storage and a
 * frame for bare job elements.
 */
#include "jobfile_fixture.h"

#include "vmc_atomicfile.h"

#include <cstdlib>

namespace vmc::test {

TTempFolder::TTempFolder() {
    // mkdtemp replaces the six X in place with a unique ending, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vmc-test-XXXXXX").string();
    FPath = ::mkdtemp(pattern.data());
}

TTempFolder::~TTempFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string ReadFixture(const std::string& name) {
    return ReadWholeFile(std::string(VMC_TEST_DATA) + "/" + name);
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
    // The attributes follow the tag name directly, so a non-empty rootAttributes has to begin with
    // a space, as the default does.
    return "<data" + rootAttributes + "><TJobStorage><JobList>" + jobs + "</JobList></TJobStorage></data>";
}

} // namespace vmc::test
