/*
 * Finds running programs by name through /proc and, if asked, counts only those whose owner is in
 * a list of users. IsAlreadyRunning goes through the numeric entries of /proc, compares the
 * executable of each with the name and looks up the owner only for a match. Processes may end
 * during the scan; what can no longer be read yields empty text or false, not an error.
 */
#include "vmc_procscan.h"

#include "vmc_text.h"

#include <QString>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace vmc {
namespace {

// Reads up to the end of the file, since files in /proc report a size of 0. A file that cannot be
// opened gives an empty string.
std::string ReadSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The executable of a process: its file where it may be read, else the first word of its command
// line, else its short name.
std::string ExecutableOf(const fs::path& procDir) {
    std::error_code ec;
    // Reading this link usually fails for processes of other users, hence the fallbacks.
    const fs::path exe = fs::read_symlink(procDir / "exe", ec);
    if (!ec && !exe.empty())
        return exe.string();
    const std::string cmdline = ReadSmallFile(procDir / "cmdline");
    // Arguments are separated by NUL: "/usr/bin/python3\0a.py\0" gives "/usr/bin/python3". Kernel
    // threads have an empty command line and fall through to comm.
    if (const std::string first = cmdline.substr(0, cmdline.find('\0')); !first.empty())
        return first;
    std::string comm = ReadSmallFile(procDir / "comm");
    while (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

// The program name may be given as a bare file name or as the full path.
bool Matches(std::string_view executable, std::string_view programName) {
    return SameText(FileNamePart(executable), programName) || SameText(executable, programName);
}

// A process whose owner cannot be found counts as not listed.
bool OwnerListed(pid_t pid, std::string_view userList) {
    std::string user, domain;
    return GetProcessOwner(pid, user, domain) && UserListContains(userList, user);
}

std::vector<pid_t> ProcessIds() {
    std::vector<pid_t> ids;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            ids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return ids;
}

QString Wrapped(std::string_view text) {
    return u';' + QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper() + u';';
}

} // namespace

std::string_view FileNamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The semicolons around both texts make only whole entries match, regardless of case: "root;mail"
// becomes ";ROOT;MAIL;", which contains ";MAIL;" for "mail" but not ";MAI;" for "mai". Spaces next
// to a semicolon belong to the entry.
bool UserListContains(std::string_view userList, std::string_view user) {
    return Wrapped(userList).contains(Wrapped(user));
}

bool IsAlreadyRunning(std::string_view programName, bool testUsers, std::string_view userList) {
    bool result = false;
    for (pid_t pid : ProcessIds()) {
        if (!Matches(ExecutableOf(fs::path("/proc") / std::to_string(pid)), programName))
            continue;
        if (!testUsers || OwnerListed(pid, userList))
            result = true;
    }
    return result;
}

// The owner is the user id of the process's /proc directory, and domain receives the host name. On
// false, both strings are left untouched.
bool GetProcessOwner(pid_t pid, std::string& user, std::string& domain) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return false;
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // A user id without an account returns 0 but leaves found null, so both are tested. The
    // strings of pw lie in buffer and must be copied before it is freed.
    if (::getpwuid_r(st.st_uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    user = found->pw_name;
    domain = host;
    return true;
}

} // namespace vmc
