/*
 * Computes where a dialog goes as plain rectangle arithmetic in desktop coordinates. CentreDialog
 * picks a reference rectangle, centres the dialog's current size over it and passes the result
 * through PullInside before moving the widget. The size is read at the call, so a dialog that
 * grows afterwards is no longer centred.
 */
#include "vl_placement.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vmc {

QWidget* ApplicationMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

QRect WorkAreaOf(const QWidget* widget) {
    QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void CentreDialog(QWidget* dialog, QWidget* over, int margin) {
    QWidget* window = over ? over->window() : ApplicationMainWindow();
    const QRect area = window ? window->frameGeometry() : WorkAreaOf(nullptr);
    const QSize size = dialog->size();
    QPoint position(area.x() + (area.width() - size.width()) / 2,
                    area.y() + (area.height() - size.height()) / 2);
    // Raising negatives to 0 comes before PullInside, so the right and bottom limits have the last
    // word.
    position.setX(std::max(position.x(), 0));
    position.setY(std::max(position.y(), 0));
    dialog->move(PullInside(QRect(position, size), WorkAreaOf(window), margin));
}

QPoint PullInside(const QRect& box, const QRect& workArea, int margin) {
    QPoint position = box.topLeft();
    // Edges are x plus width because QRect::right() is one less. With a work area 1920 wide from 0
    // and margin 10 the limit is 1910; a box at 1700, 300 wide, moves to 1610.
    const int right = workArea.x() + workArea.width() - margin;
    const int bottom = workArea.y() + workArea.height() - margin;
    if (box.x() + box.width() > right)
        position.setX(right - box.width());
    if (box.y() + box.height() > bottom)
        position.setY(bottom - box.height());
    return position;
}

} // namespace vmc
