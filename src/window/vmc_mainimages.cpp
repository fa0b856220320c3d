/*
 * Turns an image index into an icon. Two indexes are drawn as coloured lamps; the others are
 * looked up in a table that pairs a theme icon name with a standard picture of the current style,
 * and an index found in neither way gives an empty icon.
 */
#include "vmc_mainimages.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <map>
#include <utility>

namespace vmc {
namespace {

// A lamp: green while the scheduler runs, red while it is halted.
QIcon DrawLamp(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(160), 1));
    painter.setBrush(colour);
    // The half-pixel offset puts the outline, 1 wide, on whole pixels: it covers 2 to 3 on the
    // left and 13 to 14 on the right, which leaves 2 pixels free on each side of the 16.
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

// The desktop's themed icon where there is one, the style's own picture otherwise.
const std::map<int, std::pair<const char*, QStyle::StandardPixmap>>& ThemedImages() {
    // Built once, on first use. MainImage calls this twice for one lookup and compares the
    // iterators, which needs both calls to return the same map.
    static const std::map<int, std::pair<const char*, QStyle::StandardPixmap>> images{
        {0, {"application-exit", QStyle::SP_DialogCloseButton}},
        {1, {"help-about", QStyle::SP_MessageBoxInformation}},
        {2, {"document-new", QStyle::SP_FileIcon}},
        {3, {"document-properties", QStyle::SP_FileDialogDetailedView}},
        {4, {"edit-delete", QStyle::SP_TrashIcon}},
        {5, {"media-playback-start", QStyle::SP_MediaPlay}},
        {6, {"media-playback-stop", QStyle::SP_MediaStop}},
        {7, {"media-playback-pause", QStyle::SP_MediaPause}},
        {10, {"preferences-system", QStyle::SP_ComputerIcon}},
        {20, {"appointment-new", QStyle::SP_FileDialogInfoView}},
        {25, {"go-home", QStyle::SP_DirHomeIcon}},
        {26, {"system-software-update", QStyle::SP_BrowserReload}},
    };
    return images;
}

} // namespace

QIcon MainImage(int index) {
    if (index == 8)
        return DrawLamp(QColor(0, 170, 0));
    if (index == 9)
        return DrawLamp(QColor(210, 0, 0));
    const auto found = ThemedImages().find(index);
    if (found == ThemedImages().end())
        return {};
    return QIcon::fromTheme(found->second.first, QApplication::style()->standardIcon(found->second.second));
}

} // namespace vmc
