/*
 * Turns text into hex digits and back by combining each byte with the high half of a running
 * 16-bit key. Both directions start from the same key and advance it with the scrambled byte, so
 * they pass through the same keys. Changing a constant makes stored texts unreadable.
 */
#include "vmc_scramble.h"

#include <cstdint>

namespace vmc {
namespace {

constexpr uint16_t KeyStart = 0x5A3C;
constexpr uint16_t KeyMultiplier = 0x6D2B;
constexpr uint16_t KeyAddend = 0x3A71;

uint16_t NextKey(uint16_t key, uint8_t scrambled) {
    // The product stays below 2^32 (at most 65790 * 27947), so nothing is lost before the low 16
    // bits are taken.
    return static_cast<uint16_t>((static_cast<uint32_t>(key + scrambled) * KeyMultiplier + KeyAddend) &
                                 0xFFFF);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // A character that is no hex digit counts as 0 rather than stopping the reader.
    return 0;
}

} // namespace

std::string ScrambleToHex(std::string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 2);
    uint16_t key = KeyStart;
    for (char plain : text) {
        const auto c = static_cast<uint8_t>(static_cast<uint8_t>(plain) ^ (key >> 8));
        result += Digits[c >> 4];
        result += Digits[c & 0x0F];
        key = NextKey(key, c);
    }
    return result;
}

std::string UnscrambleFromHex(std::string_view hex) {
    std::string result;
    result.reserve(hex.size() / 2);
    uint16_t key = KeyStart;
    // A single digit left over at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const auto c = static_cast<uint8_t>(HexValue(hex[i]) << 4 | HexValue(hex[i + 1]));
        result += static_cast<char>(c ^ (key >> 8));
        key = NextKey(key, c);
    }
    return result;
}

} // namespace vmc
