// A picture of the whole primary screen, taken for the failure mail before a timed-out process is ended.
#pragma once

#include <string>

namespace vmc {

// The first of shot0.png, shot1.png, ... in the data folder that does not exist; nothing is created.
std::string NewScreenShotFileName();

// False when there is no screen to grab (no graphical session, or a platform that refuses) or the
// file cannot be written.
bool CaptureScreen(const std::string& path);

} // namespace vmc
