/*
 * Replaces a file by writing a temporary one in the same folder, flushing it, renaming it over the
 * target and flushing the folder, in that order, so that the target's name does not lead to
 * half-written data. A caller that uses WriteTempFile and ReplaceWithTempFile directly owns the
 * temporary file in between and does without the folder flush. The suffix pattern given to
 * mkostemp is also what RemoveStaleTempFiles relies on to recognise leftovers.
 */
#include "vmc_atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vmc {
namespace {

// Call this straight after the failing call, as another library call may overwrite errno. The
// exception keeps its own copy, so the close and unlink done while it unwinds cannot change the
// code.
[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// Makes the rename itself durable; a folder that cannot be synced does not make the save fail.
void SyncFolder(const std::string& path) {
    // A bare file name has an empty parent path, which open() would reject; "." stands for it.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    TFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

constexpr std::string_view TempSuffixPattern = ".XXXXXX";

// The suffix mkstemp puts in place of the pattern: six ASCII letters or digits.
bool IsTempSuffix(std::string_view suffix) {
    const auto isAlnum = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    return suffix.size() == TempSuffixPattern.size() && suffix.front() == '.' &&
           std::all_of(suffix.begin() + 1, suffix.end(), isAlnum);
}

} // namespace

std::string WriteTempFile(const std::string& path, std::string_view content) {
    // mkostemp overwrites the six X in place, so from then on this string holds the real name.
    std::string temp = path + std::string(TempSuffixPattern);
    TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        ThrowErrno(path);
    try {
        // The close is checked too, since some file systems report a failed write only there.
        // Release comes first, so the destructor does not close the descriptor again, even when
        // the close fails.
        if (!WriteAll(fd.Get(), content) || ::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0)
            ThrowErrno(path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    return temp;
}

void ReplaceWithTempFile(const std::string& temp, const std::string& target) {
    if (::rename(temp.c_str(), target.c_str()) == 0)
        return;
    const int error = errno;
    ::unlink(temp.c_str());
    throw std::system_error(error, std::generic_category(), target);
}

void WriteFileAtomically(const std::string& path, std::string_view content,
                         const std::function<void()>& beforeReplace) {
    const std::string temp = WriteTempFile(path, content);
    try {
        if (beforeReplace)
            beforeReplace();
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Outside the try block, because ReplaceWithTempFile unlinks the temporary file itself when
    // the rename fails.
    ReplaceWithTempFile(temp, path);
    SyncFolder(path);
}

void RemoveStaleTempFiles(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const std::string prefix = file.filename().string();
    std::error_code ec, statusError;
    for (fs::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For "jobs.xml" the name "jobs.xml.aB3dE9" passes, while "jobs.xml.bak" fails on the
        // suffix length. symlink_status does not follow links, so a link with a matching name
        // stays.
        if (name.starts_with(prefix) && IsTempSuffix(std::string_view(name).substr(prefix.size())) &&
            it->symlink_status(statusError).type() == fs::file_type::regular)
            ::unlink(it->path().c_str());
    }
}

// The buffer is sized from the file's length first: grown step by step it would hold up to three times the
// text while it is copied over, and a large job file would cost that much more at its peak.
std::string ReadWholeFile(const std::string& path, TLinks links) {
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (links == TLinks::Refuse ? O_NOFOLLOW : 0)));
    if (fd.Get() < 0)
        ThrowErrno(path);
    struct stat info {};
    std::string content;
    // The size is only a hint: the loop below reads until read() returns 0, so a file that grows
    // meanwhile is still read to its end.
    if (::fstat(fd.Get(), &info) == 0 && info.st_size > 0)
        content.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowErrno(path);
        if (n == 0)
            return content;
        content.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes counts as a failure as well, or the loop could spin forever.
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace vmc
