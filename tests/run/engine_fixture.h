// A scheduler without a window: data folder, event log, engine and job list in a temporary folder.
#pragma once

#include "test_files.h"
#include "vmc_clock.h"
#include "vmc_eventlog.h"
#include "vmc_jobengine.h"
#include "vmc_jobs.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <memory>
#include <string>

namespace vmc::test {

// Sends standard error to a file while it lives, so the log's debug output can be read back.
class TStderrCapture {
public:
    explicit TStderrCapture(const std::string& path);
    ~TStderrCapture();
    TStderrCapture(const TStderrCapture&) = delete;
    TStderrCapture& operator=(const TStderrCapture&) = delete;

private:
    int FSaved;
};

// All the lines, to compare them whole.
inline TStringList AllLines(const TConsoleLines& lines) {
    return lines.Head(lines.Count());
}

// The process has ended and has been reaped by its parent (no zombie left).
bool ProcessGone(pid_t pid);
// Points the program file into the folder, so the data folder and the log file are there.
std::string UseProgramFileIn(const QTemporaryDir& dir);
// The process exists and has not ended.
bool ProcessAlive(pid_t pid);
// The number a shell wrote into the file, once it is there; 0 when it never appears.
pid_t WaitForPidFile(const std::string& path);

class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    std::string Path(const std::string& name) const;
    TScheduledJob& NewJob(const std::string& command, const std::string& parameters = {});
    // Runs the job and waits for its completion.
    void RunToEnd(TScheduledJob& job);
    bool WaitForCompletions(int count);

    QTemporaryDir FDir;
    std::string FProgramFile{UseProgramFileIn(FDir)};
    TManualClock FClock{EncodeDateTime(2026, 3, 5, 10, 0, 0)};
    TClockOverride FClockOverride{FClock};
    std::unique_ptr<TStderrCapture> FStderr;
    TJobStorage FStorage;
    TEventLog FLog{[this] { return FStorage.MaxLogLines; }};
    TJobEngine FEngine{FLog};
    QSignalSpy FDone{&FEngine, &TJobEngine::JobDone};
};

} // namespace vmc::test
