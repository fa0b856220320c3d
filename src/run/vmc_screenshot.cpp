/*
 * Holds one grab function for the whole process and passes screenshot requests to it, or answers
 * them with a failure text when none is installed.
 */
#include "vmc_screenshot.h"

#include "vmc_paths.h"

#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace vmc {
namespace {

TScreenGrab& InstalledGrab() {
    static TScreenGrab grab;
    return grab;
}

} // namespace

void SetScreenGrab(TScreenGrab grab) {
    InstalledGrab() = std::move(grab);
}

std::string NewScreenShotFileName() {
    const fs::path folder = DataFolder();
    // The name is not reserved: two calls before a file is written return the same one. With
    // shot0.png and shot2.png present, the result is shot1.png.
    for (unsigned long n = 0;; ++n) {
        fs::path candidate = folder / ("shot" + std::to_string(n) + ".png");
        std::error_code ec; // a name that cannot be tested counts as free; writing it fails later
        if (!fs::exists(candidate, ec))
            return candidate.string();
    }
}

void TakeScreenShot(const std::string& path, QObject* context, TScreenShotDone done) {
    if (const TScreenGrab& grab = InstalledGrab())
        grab(path, context, std::move(done));
    else
        done(QStringLiteral("ohne Fenster nimmt das Programm keine Bildschirmfotos auf"));
}

} // namespace vmc
