#include "vmc_capture.h"

#include <QByteArrayView>
#include <QString>

namespace vmc {
namespace {

constexpr bool IsSpecial(unsigned char c) {
    return c <= '\r' && (c == 0 || c == '\n' || c == '\r');
}

} // namespace

void TConsoleCapture::Feed(const char* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        if (FAfterCR) {
            FAfterCR = false;
            if (data[i] == '\n') {
                ++i;
                continue;
            }
        }
        size_t j = i;
        while (j < size && !IsSpecial(static_cast<unsigned char>(data[j])))
            ++j;
        FOutput.append(data + i, j - i);
        if (j == size)
            return;
        const char c = data[j];
        i = j + 1;
        if (c == 0)
            continue;
        FOutput += "\r\n";
        FAfterCR = c == '\r';
    }
}

std::string TConsoleCapture::Take() {
    std::string result = std::move(FOutput);
    FOutput.clear();
    FAfterCR = false;
    if (!QByteArrayView(result).isValidUtf8())
        result = QString::fromUtf8(result).toStdString();
    return result;
}

} // namespace vmc
