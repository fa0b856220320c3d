// Shared helpers of the job file tests.
#pragma once

#include "test_files.h"
#include "vmc_jobfile.h"

#include <filesystem>
#include <string>

namespace vmc::test {

// A temporary folder removed with the object.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    std::string File(const std::string& name) const { return (FPath / name).string(); }
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

std::string ReadFixture(const std::string& name);

// A document without the lines that hold the jobs' ids, and how many there were: what a job file written
// before jobs had ids would hold.
std::string WithoutIdLines(const std::string& document, int* count = nullptr);

// The storage of the worked example: one active working-day job every 60 minutes between 08:00 and 18:00.
void FillWorkedExample(TJobStorage& storage);

// Wraps job elements into a complete document.
std::string DocumentWithJobs(const std::string& jobs,
                             const std::string& rootAttributes = " PropFormat=\"node\"");

} // namespace vmc::test
