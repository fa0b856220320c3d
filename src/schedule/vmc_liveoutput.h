// The output of the jobs running now, for another process that follows one (velmorCron --output TITEL
// --follow): while a job that captures its output runs, the copy that runs it appends each line to a file
// of the job's own in the data folder, as "milliseconds<TAB>text", and removes the file when the run has
// ended. A reader that still holds the file open reads it to its end after it is gone.
#pragma once

#include "vmc_eventlog.h"
#include "vmc_runoutput.h"

#include <QObject>
#include <QString>

#include <set>
#include <string>
#include <vector>

namespace vmc {

class TJobEngine;
class TJobStorage;

// Where the running job with this id writes its lines.
std::string LiveOutputPath(const std::string& jobId);
// One line of the file, without its line break; false where it is not one.
bool ParseLiveLine(std::string_view text, TOutputLine& line);

class TLiveOutput : public QObject {
    Q_OBJECT
public:
    TLiveOutput(TJobEngine& engine, const TJobStorage& storage, TEventLog& log, QObject* parent = nullptr);
    // The runs still under way at the end of the program report no end: their files go now, so that no
    // follower waits for them.
    ~TLiveOutput() override;

private:
    void Started(const QString& jobId);
    void Append(const QString& jobId, int64_t msecs, const std::vector<std::string_view>& lines);
    void Ended(const QString& jobId);
    void Failed(const std::string& path, int error);

    const TJobStorage& FStorage;
    TEventLog& FLog;
    std::vector<std::string> FFailed; // the files that could not be written in this run, said once
    std::set<std::string> FOpen;      // the files of the runs under way
};

} // namespace vmc
