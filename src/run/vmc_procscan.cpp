#include "vmc_procscan.h"

#include "vmc_atomicfile.h"
#include "vmc_programpath.h"
#include "vmc_text.h"

#include <QString>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ranges>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace vmc {
namespace {

// The kernel keeps at most this many bytes of a process name.
constexpr size_t ProcessNameLength = 15;

// Shells and script languages; a version after the name (python3.12, perl5.36.0) is allowed.
constexpr std::string_view Interpreters[] = {"sh",   "bash",   "dash", "zsh",  "ksh",    "mksh",
                                             "csh",  "tcsh",   "fish", "perl", "python", "ruby",
                                             "node", "nodejs", "php",  "lua",  "tclsh"};

// The job's program: its name, and the file its command leads to with all links resolved (empty when
// there is none).
struct TProgram {
    std::string Name;
    std::string Path;
};

// What identifies a process to a user.
struct TProcess {
    fs::path Folder;        // /proc/PID
    std::string Executable; // empty when it may not be read
    std::string Name;       // set by the kernel from the file that was started, a script's own name too
    std::vector<std::string> Arguments;
};

// A file of /proc, or nothing: a process may end while it is being read, and then it counts as gone.
std::string ReadProcFile(const fs::path& path) {
    try {
        return ReadWholeFile(path.string());
    } catch (const std::system_error&) {
        return {};
    }
}

// A program whose file was replaced while it runs (an update) still counts as that program.
std::string ExecutableOf(const fs::path& procDir) {
    std::error_code ec;
    std::string exe = fs::read_symlink(procDir / "exe", ec).string();
    if (constexpr std::string_view deleted = " (deleted)"; exe.ends_with(deleted))
        exe.resize(exe.size() - deleted.size());
    return exe;
}

std::vector<std::string> ArgumentsOf(const fs::path& procDir) {
    const std::string cmdline = ReadProcFile(procDir / "cmdline");
    std::vector<std::string> arguments;
    for (size_t pos = 0; pos < cmdline.size();) {
        const size_t end = std::min(cmdline.find('\0', pos), cmdline.size());
        arguments.push_back(cmdline.substr(pos, end - pos));
        pos = end + 1;
    }
    return arguments;
}

std::string ProcessNameOf(const fs::path& procDir) {
    std::string name = ReadProcFile(procDir / "comm");
    if (name.ends_with('\n'))
        name.pop_back();
    return name;
}

TProcess ProcessOf(pid_t pid) {
    const fs::path folder = fs::path("/proc") / std::to_string(pid);
    return {folder, ExecutableOf(folder), ProcessNameOf(folder), ArgumentsOf(folder)};
}

TProgram ProgramOf(const std::string& command, const std::string& directory) {
    std::error_code ec;
    const std::string file = ResolveProgram(command, directory);
    const bool found = file.find('/') != std::string::npos; // a bare name was found nowhere
    return {std::string(FileNamePart(command)), found ? fs::canonical(file, ec).string() : std::string()};
}

bool IsInterpreter(std::string_view argv0) {
    std::string_view name = FileNamePart(argv0);
    if (name.starts_with('-'))
        name.remove_prefix(1); // a login shell
    name = name.substr(0, name.find_last_not_of("0123456789.") + 1);
    return std::ranges::find(Interpreters, name) != std::end(Interpreters);
}

// The script an interpreter runs: its first argument that is no option. An option cluster with "c"
// (sh -c, python3 -c) hands the program over as text and "-" reads it from standard input; then there is
// no script. The value of an option (python3 -W ignore x.py) is taken for the script, which can only
// make a program of the value's name count as running.
std::optional<std::string_view> ScriptOf(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.starts_with('-'))
            return argument;
        if (argument == "-" || (!argument.starts_with("--") && argument.find('c') != std::string_view::npos))
            return std::nullopt;
    }
    return std::nullopt;
}

// The program's name has no "/", so comparing file-name parts covers the whole texts as well.
bool SameName(std::string_view text, std::string_view name) {
    return SameText(FileNamePart(text), name);
}

// A process name of full length may be the cut beginning of a longer name.
bool SameProcessName(std::string_view processName, std::string_view name) {
    return SameText(processName,
                    processName.size() == ProcessNameLength ? name.substr(0, ProcessNameLength) : name);
}

// path has its links resolved already.
bool IsProgramFile(const std::string& path, const TProgram& program) {
    return !program.Path.empty() && path == program.Path;
}

bool LeadsToProgramFile(const fs::path& path, const TProgram& program) {
    std::error_code ec;
    return IsProgramFile(fs::canonical(path, ec).string(), program);
}

bool ScriptMatches(const TProcess& process, const TProgram& program) {
    if (process.Arguments.empty() || !IsInterpreter(process.Arguments.front()))
        return false;
    const auto script = ScriptOf(process.Arguments);
    // A relative script path is relative to the process's own current folder.
    return script &&
           (SameName(*script, program.Name) || LeadsToProgramFile(process.Folder / "cwd" / *script, program));
}

bool Identifies(const TProcess& process, const TProgram& program) {
    return IsProgramFile(process.Executable, program) || SameName(process.Executable, program.Name) ||
           SameProcessName(process.Name, program.Name) ||
           (!process.Arguments.empty() && SameName(process.Arguments.front(), program.Name)) ||
           ScriptMatches(process, program);
}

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

bool UserListContains(std::string_view userList, std::string_view user) {
    return Wrapped(userList).contains(Wrapped(user));
}

bool IsAlreadyRunning(const std::string& command, const std::string& directory, bool testUsers,
                      std::string_view userList) {
    const TProgram program = ProgramOf(command, directory);
    if (program.Name.empty())
        return false;
    bool result = false;
    for (pid_t pid : ProcessIds()) {
        if (!Identifies(ProcessOf(pid), program))
            continue;
        if (!testUsers || OwnerListed(pid, userList))
            result = true;
    }
    return result;
}

bool GetProcessOwner(pid_t pid, std::string& user, std::string& domain) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return false;
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(st.st_uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    user = found->pw_name;
    domain = host;
    return true;
}

} // namespace vmc
