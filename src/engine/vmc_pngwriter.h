// Writes a picture as a standard PNG file through libpng.
#pragma once

#include <string>

class QImage;

namespace vmc {

// The file appears only when it has been written completely; false on any failure.
bool WritePng(const QImage& image, const std::string& path);

} // namespace vmc
