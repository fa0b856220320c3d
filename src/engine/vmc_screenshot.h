// A picture of the whole primary screen, taken for the failure mail before a timed-out process is ended.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QObject;

namespace vmc {

// The first of shot0.png, shot1.png, ... in the data folder that does not exist; nothing is created.
std::string NewScreenShotFileName();

// The X grab of the screen. False when there is no screen to grab (no graphical session, or a platform
// that refuses) or the file cannot be written.
bool CaptureScreen(const std::string& path);

// A Wayland session, where only the desktop's screenshot portal can take a picture of the screen.
bool WaylandSession();

// Takes the picture into path: in a Wayland session through the portal, which answers later; elsewhere by
// the X grab, and done runs before this returns. done gets an empty text once the picture is written, else
// the reason why none could be taken; it never runs after context has gone.
void TakeScreenShot(const std::string& path, QObject* context, std::function<void(const QString&)> done);

} // namespace vmc
