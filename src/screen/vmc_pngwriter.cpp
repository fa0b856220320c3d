#include "vmc_pngwriter.h"

#include <QFileDevice>
#include <QImage>
#include <QSaveFile>

namespace vmc {

bool WritePng(const QImage& image, const std::string& path) {
    if (image.isNull())
        return false;
    QSaveFile file(QString::fromStdString(path));
    // Owner-only, like every other file the program writes into its data folder: the screen may show
    // anything the user had open.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    return image.convertToFormat(QImage::Format_RGB888).save(&file, "PNG") && file.commit();
}

} // namespace vmc
