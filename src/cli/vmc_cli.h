// Where the program decides between its window and its modes without one, before any application object
// exists: the modes must come up without a display and must not load widgets.
#pragma once

#include <optional>

namespace vmc {

// The window's program and the daemon share the modes; the daemon has no window to fall back to.
enum class TCliProgram { Window, Daemon };

// The exit code of the mode the arguments ask for; no value when they belong to the window.
std::optional<int> RunWithoutWindow(int argc, char** argv, TCliProgram program);

} // namespace vmc
