// The grab of the primary screen through Qt's graphical platform, for the program with a window.
#pragma once

#include <string>

namespace vmc {

// False without a graphical application object or a screen, or when the file cannot be written.
bool GrabPrimaryScreen(const std::string& path);

// Makes the runs' failure mails carry this grab.
void InstallScreenGrab();

} // namespace vmc
