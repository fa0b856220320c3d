/*
 * Wraps the attributes and file actions of posix_spawn for starting a child process. The
 * constructor fixes signals and process group, the caller then adds folder and redirections, and
 * Spawn uses them all; the actions run in the child in the order they were added.
 */
#include "vmc_spawnsetup.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

extern char** environ;

namespace vmc {

TSpawnSetup::TSpawnSetup() {
    posix_spawnattr_init(&FAttr);
    posix_spawn_file_actions_init(&FActions);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across an exec, so these are put back to their default action.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&FAttr, &defaults);
    posix_spawnattr_setsigmask(&FAttr, &none);
    // Group 0 makes the child leader of a new group numbered by its own pid.
    posix_spawnattr_setpgroup(&FAttr, 0);
    // The values set above take effect only through these flags.
    posix_spawnattr_setflags(&FAttr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

TSpawnSetup::~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&FActions);
    posix_spawnattr_destroy(&FAttr);
}

void TSpawnSetup::ChangeDirectory(const std::string& dir) {
    posix_spawn_file_actions_addchdir_np(&FActions, dir.c_str());
}

void TSpawnSetup::InputFrom(int fd) {
    posix_spawn_file_actions_adddup2(&FActions, fd, STDIN_FILENO);
}

void TSpawnSetup::OutputTo(int fd, bool withErrors) {
    posix_spawn_file_actions_adddup2(&FActions, fd, STDOUT_FILENO);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&FActions, fd, STDERR_FILENO);
}

int TSpawnSetup::Spawn(const std::vector<std::string>& arguments, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The result is 0 or an error number, which is returned directly and not through errno.
    return posix_spawnp(&pid, argv[0], &FActions, &FAttr, argv.data(), environ);
}

std::string SystemErrorText(int error) {
    return std::error_code(error, std::system_category()).message();
}

int ExitCodeOf(int status) {
    // A child ended by signal 9 gives 137, as in a shell.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace vmc
