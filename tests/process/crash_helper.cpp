// A small program that crashes on purpose under the crash reporter. Arguments: the report folder, the
// marker file, the mode, then any further arguments, which a restart must keep. Modes:
//   stay      a null pointer is read, no restart
//   overflow  the stack overflows, no restart
//   restart   a null pointer is read, the program starts again
//   children  two programs are started, then as restart; the new image reaps them
// The first start writes "start" and the ids of its children to the marker and crashes; a start after a
// restart writes "again" and its arguments, in the mode children also "reaped" or "zombie".
#include "vmc_childprocess.h"
#include "vmc_crashreport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool Is(const char* mode, const char* name) {
    return std::strcmp(mode, name) == 0;
}

// Deep enough to use up any stack; the frame stays because the result is used after the call.
int Descend(int depth) {
    volatile char frame[1024] = {};
    frame[0] = static_cast<char>(depth);
    if (depth == 0)
        return frame[0];
    return Descend(depth - 1) + frame[0];
}

pid_t Spawn(std::vector<const char*> arguments) {
    arguments.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn(&pid, arguments[0], nullptr, nullptr, const_cast<char* const*>(arguments.data()), environ);
    return pid;
}

bool Gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The children of the first image: one has ended before the restart, one ends after it.
bool InheritedChildrenReaped(int argc, char** argv, const std::vector<pid_t>& children) {
    QCoreApplication app(argc, argv);
    vmc::TChildProcess::ReapInherited();
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && !(Gone(children[0]) && Gone(children[1])))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return Gone(children[0]) && Gone(children[1]);
}

int Again(int argc, char** argv) {
    std::ifstream first(argv[2]);
    std::string start;
    std::vector<pid_t> children(2);
    first >> start >> children[0] >> children[1];
    std::ofstream marker(argv[2], std::ios::app);
    marker << "again";
    for (int i = 4; i < argc; ++i)
        marker << ' ' << argv[i];
    marker << '\n';
    if (Is(argv[3], "children"))
        marker << (InheritedChildrenReaped(argc, argv, children) ? "reaped" : "zombie") << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const char* mode = argv[3];
    vmc::InstallCrashReporter(argc, argv, argv[1], 0);
    if (Is(mode, "restart") || Is(mode, "children"))
        vmc::ConfigureCrashReporter({.AutoRestart = 1});
    if (std::ifstream(argv[2]).good())
        return Again(argc, argv);
    std::ofstream marker(argv[2]);
    marker << "start";
    if (Is(mode, "children"))
        marker << ' ' << Spawn({"/bin/true"}) << ' ' << Spawn({"/bin/sleep", "1"});
    marker << std::endl;
    if (Is(mode, "overflow"))
        return Descend(INT_MAX);
    volatile int* nowhere = nullptr;
    return *nowhere;
}
