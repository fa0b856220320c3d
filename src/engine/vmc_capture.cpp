#include "vmc_capture.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace vmc {
namespace {

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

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

uint8_t Byte(char c) {
    return static_cast<uint8_t>(c);
}

// What a byte begins: the length of its character (0 for a byte that begins none) and the range the
// byte after it must lie in, which leaves out overlong forms, surrogates and values past U+10FFFF.
struct TLead {
    uint8_t Length, Low, High;
};

TLead LeadOf(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The number of ASCII bytes at the start, eight at a time where it can.
size_t AsciiRun(const char* data, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080U)
            break;
    }
    while (i < size && Byte(data[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

void TConsoleCapture::Feed(const char* data, size_t size) {
    TNextByte lineFeed(data, size, '\n'), carriageReturn(data, size, '\r'), zero(data, size, '\0');
    size_t i = 0;
    if (FAfterCR && size > 0) {
        FAfterCR = false;
        if (data[0] == '\n')
            i = 1;
    }
    while (i < size) {
        const size_t j = std::min({lineFeed.From(i), carriageReturn.From(i), zero.From(i)});
        Decode(data + i, j - i);
        if (j == size)
            return;
        i = j + 1;
        if (data[j] == '\0')
            continue;
        EndLine();
        if (data[j] == '\r') {
            if (i == size)
                FAfterCR = true;
            else if (data[i] == '\n')
                ++i;
        }
    }
}

// Each maximal piece of an ill-formed sequence becomes one replacement character, as Unicode
// recommends; valid text is appended in runs as long as the read allows.
void TConsoleCapture::Decode(const char* data, size_t size) {
    size_t i = 0;
    while (FMissing > 0 && i < size) {
        if (Byte(data[i]) < FNextLow || Byte(data[i]) > FNextHigh) {
            DropPartial();
            break;
        }
        FPartial[FPartialSize++] = data[i++];
        FNextLow = 0x80;
        FNextHigh = 0xBF;
        if (--FMissing == 0) {
            FLines.Append(std::string_view(FPartial, FPartialSize));
            FPartialSize = 0;
        }
    }
    size_t appended = i;
    while (i < size) {
        i += AsciiRun(data + i, size - i);
        if (i == size)
            break;
        const TLead lead = LeadOf(Byte(data[i]));
        uint8_t low = lead.Low, high = lead.High;
        size_t inOrder = 1;
        while (inOrder < lead.Length && i + inOrder < size && Byte(data[i + inOrder]) >= low &&
               Byte(data[i + inOrder]) <= high) {
            ++inOrder;
            low = 0x80;
            high = 0xBF;
        }
        if (inOrder == lead.Length) {
            i += inOrder;
            continue;
        }
        FLines.Append(std::string_view(data + appended, i - appended));
        if (lead.Length > 0 && i + inOrder == size) { // the character goes on in the next read
            std::memcpy(FPartial, data + i, inOrder);
            FPartialSize = static_cast<uint8_t>(inOrder);
            FMissing = static_cast<uint8_t>(lead.Length - inOrder);
            FNextLow = low;
            FNextHigh = high;
            return;
        }
        FLines.Append(ReplacementCharacter);
        i += inOrder;
        appended = i;
    }
    FLines.Append(std::string_view(data + appended, size - appended));
}

void TConsoleCapture::DropPartial() {
    if (FMissing == 0)
        return;
    FLines.Append(ReplacementCharacter);
    FMissing = 0;
    FPartialSize = 0;
}

void TConsoleCapture::EndLine() {
    DropPartial();
    FLines.EndLine();
}

TConsoleLines TConsoleCapture::Take() {
    if (FLines.LineOpen() || FMissing > 0)
        EndLine();
    FAfterCR = false;
    return std::exchange(FLines, {});
}

} // namespace vmc
