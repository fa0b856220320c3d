// Where the library's dialogs appear: over the program's main window, always inside the desktop's work
// area.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace vmc {

// The program's main window: the first visible top-level main window, nullptr when there is none.
QWidget* ApplicationMainWindow();

// The work area of the screen the widget is on, or of the primary screen.
QRect WorkAreaOf(const QWidget* widget);

// Places the dialog centred over the window (the main window when none is given, the screen's work area
// without either), inside the work area and margin pixels inside it.
void CentreDialog(QWidget* dialog, QWidget* over = nullptr, int margin = 0);

// Moves box left or up so that its right and bottom edges stay margin pixels inside the work area.
QPoint PullInside(const QRect& box, const QRect& workArea, int margin = 0);

} // namespace vmc
