/*
 * Compares two titles character by character through a numeric key. Characters of the code page
 * get keys below 0x100 and all others get keys from there upwards, so the two groups never mix.
 */
#include "vmc_titleorder.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vmc {
namespace {

// The characters of the code page's bytes 0x80 .. 0x9F; 0 where the byte holds no character.
constexpr std::array<char32_t, 32> HighControlBlock = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr uint32_t OutsideCodePage = 0x100;

uint32_t SortKey(char32_t c) {
    // Small letters take the key of the capital: "b" (0x62) gets 0x42, so "Alpha" and "ALPHA"
    // compare as equal.
    if (c >= U'a' && c <= U'z')
        return c - U'a' + U'A';
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The zeros in the table cannot match, as c is at least 0x80 here. 0x20AC stands at position 0
    // and gets 0x80, 0x0178 at position 31 gets 0x9F.
    const auto* it = std::find(HighControlBlock.begin(), HighControlBlock.end(), c);
    if (it != HighControlBlock.end())
        return 0x80 + static_cast<uint32_t>(it - HighControlBlock.begin());
    return OutsideCodePage + c;
}

} // namespace

int CompareTitles(std::string_view a, std::string_view b) {
    // UTF-32 holds a character in one element, so the loop never compares halves of a surrogate
    // pair.
    const std::u32string ua = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())).toStdU32String();
    const std::u32string ub = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())).toStdU32String();
    const size_t n = std::min(ua.size(), ub.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t ka = SortKey(ua[i]);
        const uint32_t kb = SortKey(ub[i]);
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    return ua.size() == ub.size() ? 0 : (ua.size() < ub.size() ? -1 : 1);
}

} // namespace vmc
