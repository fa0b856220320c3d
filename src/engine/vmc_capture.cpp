#include "vmc_capture.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstring>

namespace vmc {
namespace {

// The next position of one byte value at or after a position, or the size when there is none. Each
// search runs ahead to the next occurrence, so a read is scanned about once per byte value.
class TNextByte {
public:
    TNextByte(const char* data, size_t size, char value) : FData(data), FSize(size), FValue(value) {}

    size_t From(size_t pos) {
        if (!FKnown || FNext < pos) {
            const void* hit = std::memchr(FData + pos, FValue, FSize - pos);
            FNext = hit ? static_cast<size_t>(static_cast<const char*>(hit) - FData) : FSize;
            FKnown = true;
        }
        return FNext;
    }

private:
    const char* FData;
    size_t FSize;
    char FValue;
    size_t FNext = 0;
    bool FKnown = false;
};

} // namespace

void TConsoleCapture::Feed(const char* data, size_t size) {
    TNextByte lineFeed(data, size, '\n'), carriageReturn(data, size, '\r'), zero(data, size, '\0');
    size_t i = 0;
    while (i < size) {
        if (FAfterCR) {
            FAfterCR = false;
            if (data[i] == '\n') {
                ++i;
                continue;
            }
        }
        const size_t j = std::min({lineFeed.From(i), carriageReturn.From(i), zero.From(i)});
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
