#include "vmc_screenshot.h"

#include "vmc_paths.h"
#include "vmc_pngwriter.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <filesystem>

namespace fs = std::filesystem;

namespace vmc {

std::string NewScreenShotFileName() {
    const fs::path folder = DataFolder();
    for (unsigned long n = 0;; ++n) {
        fs::path candidate = folder / ("shot" + std::to_string(n) + ".png");
        std::error_code ec; // a name that cannot be tested counts as free; writing it fails later
        if (!fs::exists(candidate, ec))
            return candidate.string();
    }
}

bool CaptureScreen(const std::string& path) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPixmap picture = screen->grabWindow(0);
    return !picture.isNull() && WritePng(picture.toImage(), path);
}

} // namespace vmc
