/*
 * Gets a picture of the screen into a PNG file by one of two routes, chosen from the session's
 * environment variables at each call. Either route reports through the same callback, so a caller
 * must be ready for it to run at once or later.
 */
#include "vmc_screenshot.h"

#include "vmc_paths.h"
#include "vmc_pngwriter.h"
#include "vmc_portalshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <filesystem>

namespace fs = std::filesystem;

namespace vmc {

std::string NewScreenShotFileName() {
    const fs::path folder = DataFolder();
    // Counting restarts at 0 on each call, so gaps are filled: with shot0.png and shot2.png
    // present, the result is shot1.png.
    for (unsigned long n = 0;; ++n) {
        fs::path candidate = folder / ("shot" + std::to_string(n) + ".png");
        std::error_code ec; // a name that cannot be tested counts as free; writing it fails later
        if (!fs::exists(candidate, ec))
            return candidate.string();
    }
}

bool CaptureScreen(const std::string& path) {
    // Screens need a QGuiApplication; under a plain QCoreApplication, or with no application
    // object, the cast gives null.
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

void TakeScreenShot(const std::string& path, QObject* context, std::function<void(const QString&)> done) {
    if (WaylandSession())
        return TPortalScreenShot::Take(path, context, std::move(done));
    done(CaptureScreen(path) ? QString() : QStringLiteral("der Bildschirm ließ sich nicht aufnehmen"));
}

} // namespace vmc
