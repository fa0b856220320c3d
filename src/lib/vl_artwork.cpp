/*
 * Paints the program's pictures with QPainter and renders its icon from an SVG resource. Each
 * function draws into a pixmap of the requested size and returns it by value, so calls share no
 * state. Pictures that leave parts of their area open start from a cleared transparent pixmap,
 * while the banner paints its whole area and skips that step.
 */
#include "vl_artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

namespace vmc {

namespace {

// The pixels of a new QPixmap are undefined until filled, so drawing without this fill could leave
// garbage around the shapes.
QPixmap TransparentPixmap(const QSize& size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap DrawPadlockIcon(int size) {
    QPixmap pixmap = TransparentPixmap(QSize(size, size));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below belong to a 32 by 32 grid: at size 64 the factor is 2, so x = 8 lands
    // on pixel 16.
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(QColor(90, 90, 90), 3));
    // Qt counts angles in sixteenths of a degree, so this is the upper half circle. It ends at y =
    // 3 + 16 / 2 = 11, where the two straight lines take over.
    painter.drawArc(QRectF(8, 3, 14, 16), 0, 180 * 16);
    painter.drawLine(QPointF(8, 11), QPointF(8, 15));
    painter.drawLine(QPointF(22, 11), QPointF(22, 15));
    painter.setPen(QPen(QColor(120, 80, 0), 1));
    painter.setBrush(QColor(230, 180, 40));
    painter.drawRoundedRect(QRectF(5, 14, 20, 15), 2, 2);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QRectF(13, 18, 4, 4));
    painter.drawRect(QRectF(14, 21, 2, 5));
    return pixmap;
}

QPixmap DrawProgramIcon(int size) {
    QPixmap pixmap = TransparentPixmap(QSize(size, size));
    QPainter painter(&pixmap);
    QSvgRenderer(QStringLiteral(":/icons/velmorcron.svg")).render(&painter);
    return pixmap;
}

QIcon ProgramIconSet() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(DrawProgramIcon(size));
    return icon;
}

QPixmap DrawBanner(const QSize& size) {
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(45, 45, 50));
    gradient.setColorAt(1, QColor(110, 110, 120));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(QPen(QColor(255, 166, 0), 3));
    painter.drawLine(0, size.height() - 2, size.width(), size.height() - 2);
    return pixmap;
}

QPixmap DrawLogo(const QSize& size) {
    QPixmap pixmap = TransparentPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font("Arial");
    font.setBold(true);
    font.setPixelSize(size.height() * 2 / 3);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString first = "velmor";
    // Centres the text's height: with height 30, ascent 18 and descent 4 the baseline is 22,
    // leaving 4 pixels above and below.
    const int baseline = (size.height() + metrics.ascent() - metrics.descent()) / 2;
    const int left = (size.width() - metrics.horizontalAdvance(first + "Cron")) / 2;
    painter.setPen(QColor(150, 150, 150));
    painter.drawText(left, baseline, first);
    painter.setPen(QColor(255, 166, 0));
    painter.drawText(left + metrics.horizontalAdvance(first), baseline, "Cron");
    return pixmap;
}

} // namespace vmc
