#include "vmc_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace vmc {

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
}

TSingleInstance::~TSingleInstance() {
    if (FFd >= 0)
        ::close(FFd);
}

} // namespace vmc
