// The program's artwork: its icon from the SVG drawn for it, and the pictures the library draws itself.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace vmc {

// A key in front of a padlock, for the password modes of the message dialog.
QPixmap DrawPadlockIcon(int size);
// The program's icon (a clock face with a check mark) rendered at the given size.
QPixmap DrawProgramIcon(int size);
// The program's icon in the sizes that window, task bar and tray ask for.
QIcon ProgramIconSet();
// The banner across the top of the about box: a dark band fading to grey.
QPixmap DrawBanner(const QSize& size);

// The program's name as a logo: "velmor" in grey, "Cron" in orange.
QPixmap DrawLogo(const QSize& size);

} // namespace vmc
