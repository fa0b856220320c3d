#include "vl_placement.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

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

QPoint PullInside(const QRect& box, const QRect& workArea, int margin) {
    QPoint position = box.topLeft();
    const int right = workArea.x() + workArea.width() - margin;
    const int bottom = workArea.y() + workArea.height() - margin;
    if (box.x() + box.width() > right)
        position.setX(right - box.width());
    if (box.y() + box.height() > bottom)
        position.setY(bottom - box.height());
    return position;
}

} // namespace vmc
