#include "vmc_screengrab.h"

#include "vmc_pngwriter.h"
#include "vmc_screenshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace vmc {

bool GrabPrimaryScreen(const std::string& path) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPixmap picture = screen->grabWindow(0);
    return !picture.isNull() && WritePng(picture.toImage(), path);
}

void InstallScreenGrab() {
    SetScreenGrab(GrabPrimaryScreen);
}

} // namespace vmc
