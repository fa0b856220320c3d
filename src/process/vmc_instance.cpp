#include "vmc_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace vmc {
namespace {

void WriteOwnPid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0)
        return; // the lock holds all the same; a second start then cannot name its holder
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
}

long ReadPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

} // namespace

std::string InstanceLockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && std::filesystem::is_directory(runtime))
        return std::string(runtime) + "/" + name;
    return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getuid()))).string();
}

// The descriptor is not inherited, so a job's process that outlives the program does not keep the lock.
TSingleInstance::TSingleInstance(const std::string& name) {
    FFd = ::open(InstanceLockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0)
        return;
    int result = 0;
    do
        result = ::flock(FFd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    FAlreadyRunning = result != 0 && errno == EWOULDBLOCK;
    if (FAlreadyRunning)
        FHolderPid = ReadPid(FFd);
    else if (result == 0)
        WriteOwnPid(FFd);
}

TSingleInstance::~TSingleInstance() {
    if (FFd >= 0)
        ::close(FFd);
}

} // namespace vmc
