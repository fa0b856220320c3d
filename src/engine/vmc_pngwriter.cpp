/*
 * Writes an image to a temporary file beside the target and renames it over the target once every
 * step has succeeded, so an existing file stays intact after a failure.
 */
#include "vmc_pngwriter.h"

#include <QImage>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vmc {
namespace {

// libpng reports errors by a long jump out of the writing function, so this function keeps no
// objects with destructors.
bool EncodeTo(std::FILE* file, const QImage& rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // The long jump of a later libpng error lands here, as does a failed creation of info; both
    // release the structures.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.width()), static_cast<png_uint_32>(rgb.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < rgb.height(); ++y)
        png_write_row(png, rgb.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteTemporary(const QImage& rgb, int fd) {
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return false;
    }
    const bool encoded = EncodeTo(file, rgb);
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    const bool flushed = std::fflush(file) == 0 && ::fsync(fd) == 0;
    // fclose comes first in the condition so that it runs even when encoding failed; it also
    // closes fd.
    return (std::fclose(file) == 0) && encoded && flushed;
}

} // namespace

bool WritePng(const QImage& image, const std::string& path) {
    if (image.isNull())
        return false;
    // Three bytes per pixel, as the 8-bit RGB header in EncodeTo announces.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // mkstemp replaces the six X; staying in the target's directory keeps the rename within one
    // file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    if (WriteTemporary(rgb, fd) && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace vmc
