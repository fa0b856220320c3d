// The picture of the screen for the program with a window: through the desktop's portal in a Wayland
// session, by Qt's grab of the primary screen elsewhere.
#pragma once

#include "vmc_screenshot.h"

#include <string>

class QObject;

namespace vmc {

// The X grab. False without a graphical application object or a screen, or when the file cannot be written.
bool CaptureScreen(const std::string& path);

// A Wayland session, where only the desktop's screenshot portal can take a picture of the screen.
bool WaylandSession();

// In a Wayland session through the portal, which answers later; elsewhere by the X grab, and done runs
// before this returns.
void GrabScreen(const std::string& path, QObject* context, TScreenShotDone done);

// Makes the runs' failure mails carry this grab.
void InstallScreenGrab();

} // namespace vmc
