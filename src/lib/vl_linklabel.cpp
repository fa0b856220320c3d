#include "vl_linklabel.h"

#include <QMouseEvent>

namespace vmc {

TvmLinkLabel::TvmLinkLabel(QWidget* parent, const char* name) : QLabel(parent) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    setPalette(palette);
}

void TvmLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace vmc
