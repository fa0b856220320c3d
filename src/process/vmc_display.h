// Whether the program can open windows at all. Without a display Qt's platform plugin ends the process
// with an abort, which would leave a crash report for what is only a missing display.
#pragma once

namespace vmc {

constexpr int NoDisplayExitCode = 1;

// False when no display is set and no platform is chosen (QT_QPA_PLATFORM, -platform), as in an autostart
// before the X server or an ssh session; then the text has been written to standard error.
bool DisplayConfigured(int argc, char** argv);

// While it lives, a display that is set but cannot be reached (a fatal message of Qt's platform plugin)
// ends the program with the same text and exit code instead of an abort. It guards the creation of the
// application object.
class TDisplayGuard {
public:
    TDisplayGuard();
    ~TDisplayGuard();
    TDisplayGuard(const TDisplayGuard&) = delete;
    TDisplayGuard& operator=(const TDisplayGuard&) = delete;
};

} // namespace vmc
