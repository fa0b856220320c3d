#include "vmc_capture.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace vmc {
namespace {

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
// The least room offered for a read; a pipe's reads come in pieces of up to its size.
constexpr size_t ReadRoom = size_t{64} << 10;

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

// How many bytes at the start are in order for the character the first one begins, at most its length,
// and the range a further byte would have to lie in.
struct TInOrder {
    size_t Count;
    uint8_t Low, High;
};

TInOrder InOrder(const char* data, size_t size, TLead lead) {
    TInOrder run{1, lead.Low, lead.High};
    while (run.Count < lead.Length && run.Count < size && Byte(data[run.Count]) >= run.Low &&
           Byte(data[run.Count]) <= run.High) {
        ++run.Count;
        run.Low = 0x80;
        run.High = 0xBF;
    }
    return run;
}

// The length of the well-formed character at the start, 0 when the bytes there begin none or end
// before it does.
size_t WholeCharacter(const char* data, size_t size) {
    const TLead lead = LeadOf(Byte(data[0]));
    return lead.Length > 0 && InOrder(data, size, lead).Count == lead.Length ? lead.Length : 0;
}

// The high bit of each zero byte of a word, and of no other.
uint64_t ZeroBytes(uint64_t word) {
    constexpr uint64_t Lows = 0x7F7F7F7F7F7F7F7FU;
    return ~(((word & Lows) + Lows) | word | Lows);
}

// How many bytes of a word ZeroBytes marked: the multiplication adds the marks up in the top byte, without
// the library call that counting bits takes where the processor's own instruction may not be used.
size_t CountOf(uint64_t marks) {
    return static_cast<size_t>(((marks >> 7) * 0x0101010101010101U) >> 56);
}

// The length of the text at the start that the lines take as it is: line feeds, ASCII but CR and zero,
// and whole well-formed UTF-8 characters. Plain ASCII goes eight bytes at a time. Counts the line feeds.
size_t PlainRun(const char* data, size_t size, size_t& lineEnds) {
    constexpr uint64_t Ones = 0x0101010101010101U, Highs = 0x8080808080808080U;
    size_t i = 0;
    while (i < size) {
        uint64_t word;
        if (i + 8 <= size && (std::memcpy(&word, data + i, 8),
                              ((word & Highs) | ZeroBytes(word) | ZeroBytes(word ^ (Ones * '\r'))) == 0)) {
            lineEnds += CountOf(ZeroBytes(word ^ (Ones * '\n')));
            i += 8;
            continue;
        }
        const char c = data[i];
        if (c == '\r' || c == '\0')
            return i;
        if (Byte(c) < 0x80) {
            lineEnds += c == '\n' ? 1 : 0;
            ++i;
            continue;
        }
        const size_t length = WholeCharacter(data + i, size - i);
        if (length == 0)
            return i;
        i += length;
    }
    return i;
}

} // namespace

void TConsoleCapture::Feed(const char* data, size_t size) {
    size_t i = 0;
    if (FAfterCR && size > 0) {
        FAfterCR = false;
        if (data[0] == '\n')
            i = 1;
    }
    while (i < size) {
        if (FMissing == 0) {
            size_t lineEnds = 0;
            const size_t plain = PlainRun(data + i, size - i, lineEnds);
            FLines.AppendLines(std::string_view(data + i, plain), lineEnds);
            i += plain;
        }
        if (i < size)
            i = TakeNonPlain(data, size, i);
    }
}

std::span<char> TConsoleCapture::Room() {
    const std::span<char> room = FLines.Room(ReadRoom);
    FRoom = room.data();
    return room;
}

// Where the text is to change, the lines would grow over bytes not yet taken: those are fed from a copy.
void TConsoleCapture::Filled(size_t size) {
    size_t plain = 0;
    if (!FAfterCR && FMissing == 0) {
        size_t lineEnds = 0;
        plain = PlainRun(FRoom, size, lineEnds);
        FLines.TakeRoom(plain, lineEnds);
    }
    if (plain < size) {
        FSpill.assign(FRoom + plain, size - plain);
        Feed(FSpill.data(), FSpill.size());
    }
}

// One byte that the plain text stops at, or the next byte of a character begun before. A zero byte is
// dropped wherever it stands, inside a character too. Each maximal piece of an ill-formed sequence
// becomes one replacement character, as Unicode recommends.
size_t TConsoleCapture::TakeNonPlain(const char* data, size_t size, size_t i) {
    const uint8_t b = Byte(data[i]);
    if (b == 0)
        return i + 1;
    if (FMissing > 0)
        return Continue(b) ? i + 1 : i;
    if (b == '\r') {
        FLines.EndLine();
        if (i + 1 == size)
            FAfterCR = true;
        else if (data[i + 1] == '\n')
            ++i;
        return i + 1;
    }
    const TLead lead = LeadOf(b);
    const TInOrder run = InOrder(data + i, size - i, lead);
    if (lead.Length > 0 && (i + run.Count == size || data[i + run.Count] == '\0')) {
        // The character may go on after the zero or in the next read.
        std::memcpy(FPartial, data + i, run.Count);
        FPartialSize = static_cast<uint8_t>(run.Count);
        FMissing = static_cast<uint8_t>(lead.Length - run.Count);
        FNextLow = run.Low;
        FNextHigh = run.High;
    } else {
        FLines.Append(ReplacementCharacter);
    }
    return i + run.Count;
}

// A byte that cannot go on with the character gives it up.
bool TConsoleCapture::Continue(uint8_t b) {
    if (b < FNextLow || b > FNextHigh) {
        DropPartial();
        return false;
    }
    FPartial[FPartialSize++] = static_cast<char>(b);
    FNextLow = 0x80;
    FNextHigh = 0xBF;
    if (--FMissing == 0) {
        FLines.Append(std::string_view(FPartial, FPartialSize));
        FPartialSize = 0;
    }
    return true;
}

void TConsoleCapture::DropPartial() {
    if (FMissing == 0)
        return;
    FLines.Append(ReplacementCharacter);
    FMissing = 0;
    FPartialSize = 0;
}

TConsoleLines TConsoleCapture::Take() {
    DropPartial();
    if (FLines.LineOpen())
        FLines.EndLine();
    FAfterCR = false;
    return std::exchange(FLines, {});
}

} // namespace vmc
