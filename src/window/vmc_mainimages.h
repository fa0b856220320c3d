// The pictures of the main window's actions, menus and tool bar, by image index.
#pragma once

#include <QIcon>

namespace vmc {

// Indexes in use: 0 to 10, 20, 25, 26; 8 shows the scheduler on, 9 off. Other indexes give no picture.
QIcon MainImage(int index);

} // namespace vmc
