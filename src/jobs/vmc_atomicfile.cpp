#include "vmc_atomicfile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vmc {
namespace {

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

void WriteAll(int fd, std::string_view content, const std::string& path) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowErrno(path);
        content.remove_prefix(static_cast<size_t>(n));
    }
}

// Makes the rename itself durable; a folder that cannot be synced does not make the save fail.
void SyncFolder(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    TFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view content,
                         const std::function<void()>& beforeReplace) {
    std::string temp = path + ".XXXXXX";
    TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        ThrowErrno(path);
    try {
        WriteAll(fd.Get(), content, path);
        if (::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0)
            ThrowErrno(path);
        if (beforeReplace)
            beforeReplace();
        if (::rename(temp.c_str(), path.c_str()) != 0)
            ThrowErrno(path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    SyncFolder(path);
}

std::string ReadWholeFile(const std::string& path) {
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        ThrowErrno(path);
    std::string content;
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

} // namespace vmc
