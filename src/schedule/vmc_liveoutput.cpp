/*
 * Mirrors the captured output of running jobs into one file per job, driven by three signals of
 * the job engine: a process start creates the file empty, each batch of output is appended, and
 * the end of the job removes it. No descriptor stays open between these steps; the path, built
 * from the job's id, is what ties them together. After a failure the path is remembered, so the
 * rest of that run appends nothing and logs no second warning.
 */
#include "vmc_liveoutput.h"

#include "vmc_atomicfile.h"
#include "vmc_jobengine.h"
#include "vmc_jobfile.h"
#include "vmc_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace vmc {
namespace {

// Owner-only, as the output may tell what the job's program handles.
constexpr mode_t FolderMode = S_IRWXU;
constexpr mode_t FileMode = S_IRUSR | S_IWUSR;

std::string LiveFolder() {
    return DataFilePath(".running");
}

} // namespace

std::string LiveOutputPath(const std::string& jobId) {
    return LiveFolder() + '/' + jobId;
}

// Splits at the first tab only: 1500, a tab and "ready" give MSecs 1500 and Text "ready", and
// further tabs stay in the text. MSecs may already be overwritten when the answer is false.
bool ParseLiveLine(std::string_view text, TOutputLine& line) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), line.MSecs);
    if (ec != std::errc() || end == text.data() + text.size() || *end != '\t')
        return false;
    line.Text.assign(end + 1, text.data() + text.size());
    return true;
}

TLiveOutput::TLiveOutput(TJobEngine& engine, const TJobStorage& storage, TEventLog& log, QObject* parent)
    : QObject(parent), FStorage(storage), FLog(log) {
    connect(&engine, &TJobEngine::ProcessStarted, this, &TLiveOutput::Started);
    connect(&engine, &TJobEngine::JobOutput, this, &TLiveOutput::Append);
    connect(&engine, &TJobEngine::JobDone, this, [this](const QString& jobId) { Ended(jobId); });
}

TLiveOutput::~TLiveOutput() {
    for (const std::string& path : FOpen)
        ::unlink(path.c_str());
}

void TLiveOutput::Started(const QString& jobId) {
    const TScheduledJob* job = FStorage.JobList().FindById(jobId.toStdString());
    if (!job || !job->CaptureOutput)
        return;
    const std::string path = LiveOutputPath(job->Id());
    // A new run gets a new try and, if need be, a new warning.
    std::erase(FFailed, path);
    if (::mkdir(LiveFolder().c_str(), FolderMode) != 0 && errno != EEXIST)
        return Failed(path, errno);
    // Truncating drops lines left by an earlier run whose file was not removed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FileMode);
    if (fd < 0)
        return Failed(path, errno);
    ::close(fd);
    FOpen.insert(path);
}

// A line is appended whole in one write, so a reader sees no half of one unless the disk is full.
void TLiveOutput::Append(const QString& jobId, int64_t msecs, const std::vector<std::string_view>& lines) {
    const std::string path = LiveOutputPath(jobId.toStdString());
    if (std::find(FFailed.begin(), FFailed.end(), path) != FFailed.end())
        return;
    // Without O_CREAT a missing file is not made anew but counts as a failure.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return Failed(path, errno);
    const std::string time = std::to_string(msecs) + '\t';
    std::string text;
    for (const std::string_view line : lines) {
        text += time;
        text += line;
        text += '\n';
    }
    const bool written = WriteAll(fd, text);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!written)
        Failed(path, error);
}

void TLiveOutput::Ended(const QString& jobId) {
    const std::string path = LiveOutputPath(jobId.toStdString());
    FOpen.erase(path);
    // A job that captures no output has no file here, so ENOENT is no failure.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Failed(path, errno);
}

void TLiveOutput::Failed(const std::string& path, int error) {
    if (std::find(FFailed.begin(), FFailed.end(), path) != FFailed.end())
        return;
    FFailed.push_back(path);
    FLog.WriteLog(lkWarning,
                  QStringLiteral("Die laufende Ausgabe kann nicht nach \"%1\" geschrieben werden "
                                 "(%2); --output --follow sieht sie erst nach dem Lauf.")
                      .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace vmc
