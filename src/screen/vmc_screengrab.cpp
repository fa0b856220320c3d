#include "vmc_screengrab.h"

#include "vmc_pngwriter.h"
#include "vmc_portalshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <utility>

namespace vmc {

bool CaptureScreen(const std::string& path) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPixmap picture = screen->grabWindow(0);
    return !picture.isNull() && WritePng(picture.toImage(), path);
}

bool WaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland";
}

void GrabScreen(const std::string& path, QObject* context, TScreenShotDone done) {
    if (WaylandSession())
        return TPortalScreenShot::Take(path, context, std::move(done));
    done(CaptureScreen(path) ? QString() : QStringLiteral("der Bildschirm ließ sich nicht aufnehmen"));
}

void InstallScreenGrab() {
    SetScreenGrab(GrabScreen);
}

} // namespace vmc
