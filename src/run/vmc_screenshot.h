// A picture of the whole primary screen, taken for the failure mail before a timed-out process is ended.
// Grabbing needs the graphical part of Qt, which the daemon without widgets must not load: a program with
// a screen installs the grab, and without one no picture is taken.
#pragma once

#include <functional>
#include <string>

namespace vmc {

// Writes the picture to the path; false when there is no screen or the file cannot be written.
using TScreenGrab = std::function<bool(const std::string& path)>;

// Installed once at start, before the first run.
void SetScreenGrab(TScreenGrab grab);

// The first of shot0.png, shot1.png, ... in the data folder that does not exist; nothing is created.
std::string NewScreenShotFileName();

// False when no grab is installed, there is no screen to grab (no graphical session, or a platform that
// refuses) or the file cannot be written.
bool CaptureScreen(const std::string& path);

} // namespace vmc
