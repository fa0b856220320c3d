#include "vmc_instance.h"

#include "vmc_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vmc {
namespace {

// Byte 0 is held for the program's whole run. Byte 1 is held only while a start looks at byte 0 and, when
// it got it, writes its process id: a start that finds byte 0 held has waited for byte 1 first, so the
// holder's id stands in the file by then. The locks belong to the open file, not to the process, so two
// holders in one process exclude each other as two processes do.
constexpr off_t RunningByte = 0;
constexpr off_t StartingByte = 1;
constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

const char* const Refusal =
    "; velmorCron startet nicht, damit nie zwei Aufgabenplaner dieselben Aufgaben ausführen.";

std::string Quoted(const std::string& text) {
    return '"' + text + '"';
}

std::string SystemText(int error) {
    return std::error_code(error, std::system_category()).message();
}

std::string UserName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? std::string(entry->pw_name) : std::to_string(uid);
}

// Only the user may create, remove or replace files in it.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string PrepareFolder(const std::string& folder) {
    std::error_code ignored; // a parent that cannot be made shows in the folder's own error below
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return "Der Ordner " + Quoted(folder) +
               " für die Sperrdatei kann nicht angelegt werden: " + SystemText(errno);
    if (!IsPrivateFolder(folder))
        return "Der Ordner " + Quoted(folder) +
               " für die Sperrdatei gehört nicht dem Benutzer oder ist auch für andere beschreibbar";
    return {};
}

// What keeps the file from being the user's lock file; empty when nothing does.
std::string Problem(const std::string& path, const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        return "Die Sperrdatei " + Quoted(path) + " ist keine gewöhnliche Datei";
    if (info.st_uid != ::getuid())
        return "Die Sperrdatei " + Quoted(path) + " gehört dem Benutzer " + Quoted(UserName(info.st_uid)) +
               ", nicht " + Quoted(UserName(::getuid())) + "; sie muss entfernt werden";
    return {};
}

std::string FailedTo(const std::string& path, const char* what, int error) {
    return "Die Sperrdatei " + Quoted(path) + " kann nicht " + what + " werden: " + SystemText(error);
}

// The lock needs the file open for writing, so the user's own file that was made read-only is made
// writable again. The descriptor is not inherited, so a job's process that outlives the program does not
// keep the lock.
int OpenLockFile(const std::string& path, std::string& error) {
    constexpr int Flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), Flags, OwnerOnly);
    struct stat info {};
    if (fd < 0 && errno == EACCES && ::lstat(path.c_str(), &info) == 0) {
        if (error = Problem(path, info); !error.empty())
            return -1;
        if (::chmod(path.c_str(), OwnerOnly) == 0)
            fd = ::open(path.c_str(), Flags, OwnerOnly);
    }
    if (fd < 0) {
        error = FailedTo(path, "geöffnet", errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0)
        error = FailedTo(path, "geprüft", errno);
    else
        error = Problem(path, info);
    if (error.empty() && (info.st_mode & 07777) != OwnerOnly && ::fchmod(fd, OwnerOnly) != 0)
        error = FailedTo(path, "auf den Eigentümer beschränkt", errno);
    if (!error.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Lock(int fd, short type, off_t byte, bool wait) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    int result = 0;
    do
        result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    while (result != 0 && errno == EINTR);
    return result;
}

void WriteOwnPid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    // The lock holds all the same when this fails; a second start then cannot name its holder.
    if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        return;
    [[maybe_unused]] const int ignored = ::ftruncate(fd, static_cast<off_t>(text.size()));
}

long ReadPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

} // namespace

std::string InstanceLockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && IsPrivateFolder(runtime))
        return std::string(runtime) + "/" + name;
    return UserDataFolder() + "/" + name;
}

std::optional<int64_t> InstanceHeldSince(const std::string& name) {
    const int fd = ::open(InstanceLockPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = RunningByte;
    range.l_len = 1;
    struct stat info {};
    const bool held = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    const bool dated = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!held || !dated)
        return std::nullopt;
    return int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

TSingleInstance::TSingleInstance(const std::string& name) : FPath(InstanceLockPath(name)) {
    FError = PrepareFolder(std::filesystem::path(FPath).parent_path().string());
    if (FError.empty())
        FFd = OpenLockFile(FPath, FError);
    if (FFd >= 0)
        Take();
    if (!FError.empty())
        FError += Refusal;
}

TSingleInstance::~TSingleInstance() {
    if (FFd >= 0)
        ::close(FFd);
}

void TSingleInstance::Take() {
    if (Lock(FFd, F_WRLCK, StartingByte, true) != 0) {
        FError = FailedTo(FPath, "gesperrt", errno);
        return;
    }
    if (Lock(FFd, F_WRLCK, RunningByte, false) == 0) {
        WriteOwnPid(FFd);
    } else if (errno == EAGAIN || errno == EACCES) {
        FAlreadyRunning = true;
        FHolderPid = ReadPid(FFd);
    } else {
        FError = FailedTo(FPath, "gesperrt", errno);
    }
    Lock(FFd, F_UNLCK, StartingByte, false);
}

} // namespace vmc
