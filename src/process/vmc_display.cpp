/*
 * Tells a missing display apart from a crash in two steps: first a look at the environment and
 * arguments, then, while the guard lives, a message handler that turns Qt's fatal message into a
 * plain exit.
 */
#include "vmc_display.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vmc {
namespace {

constexpr const char* NoDisplayText =
    "velmorCron: Keine grafische Anzeige verfügbar (DISPLAY/WAYLAND_DISPLAY "
    "nicht gesetzt oder nicht erreichbar).\n";

// One slot for the process, so guards must not overlap: a second would store OnMessage here, which
// would then call itself without end.
QtMessageHandler PreviousHandler = nullptr;

[[noreturn]] void EndWithoutDisplay() {
    std::fputs(NoDisplayText, stderr);
    std::fflush(stderr);
    // Raises no abort signal and runs no exit handlers.
    std::_Exit(NoDisplayExitCode);
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg)
        EndWithoutDisplay();
    if (PreviousHandler)
        PreviousHandler(type, context, text);
}

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    return value && *value;
}

// Qt takes its own options with one dash or two.
bool PlatformArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

} // namespace

bool DisplayConfigured(int argc, char** argv) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM") ||
        PlatformArgument(argc, argv))
        return true;
    std::fputs(NoDisplayText, stderr);
    return false;
}

TDisplayGuard::TDisplayGuard() {
    PreviousHandler = qInstallMessageHandler(OnMessage);
}

TDisplayGuard::~TDisplayGuard() {
    qInstallMessageHandler(PreviousHandler);
}

} // namespace vmc
