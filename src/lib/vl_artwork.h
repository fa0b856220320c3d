// Pictures the library draws itself until the program has its own artwork.
#pragma once

#include <QPixmap>

namespace vmc {

// A key in front of a padlock, for the password modes of the message dialog.
QPixmap DrawPadlockIcon(int size);
// The program's icon: a clock face on an orange disc.
QPixmap DrawProgramIcon(int size);
// The banner across the top of the about box: a dark band fading to grey.
QPixmap DrawBanner(const QSize& size);

// The program's name as a logo: "velmor" in grey, "Cron" in orange.
QPixmap DrawLogo(const QSize& size);

} // namespace vmc
