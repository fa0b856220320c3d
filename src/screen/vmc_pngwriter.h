// Writes a picture as a standard PNG file.
#pragma once

#include <string>

class QImage;

namespace vmc {

// The file appears only when it has been written completely, readable by the owner only; false on any
// failure, and then no file is left behind.
bool WritePng(const QImage& image, const std::string& path);

} // namespace vmc
