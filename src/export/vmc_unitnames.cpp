/*
 * Builds unit names in two passes over the titles. Each title first becomes a base name, made of
 * the prefix and a cleaned-up form of the title and cut with a hash when too long. The first pass
 * collects the base names of all titles, and the second hands out names in list order, numbering
 * repeats around everything collected. Nothing is stored between calls, so a base name depends on
 * its own title, the prefix and the limit alone.
 */
#include "vmc_unitnames.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

namespace vmc {
namespace {

// The German letters outside ASCII, by the second byte of their UTF-8 form after 0xC3.
std::string GermanLetter(unsigned char second) {
    static const std::map<unsigned char, std::string> Letters = {
        {0xA4, "ae"}, {0xB6, "oe"}, {0xBC, "ue"}, {0x84, "ae"}, {0x96, "oe"}, {0x9C, "ue"}, {0x9F, "ss"}};
    const auto it = Letters.find(second);
    return it == Letters.end() ? std::string() : it->second;
}

// Any run of other characters becomes a single dash, none at the start or end: "Büro & Post" gives
// "buero-post". A title without usable characters gives an empty slug.
std::string Slug(const std::string& title) {
    std::string slug;
    for (size_t i = 0; i < title.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        std::string piece;
        if (c < 0x80 && std::isalnum(c))
            piece = static_cast<char>(std::tolower(c));
        else if (c == 0xC3 && i + 1 < title.size() &&
                 !(piece = GermanLetter(static_cast<unsigned char>(title[i + 1]))).empty())
            ++i;
        if (!piece.empty())
            slug += piece;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

// FNV-1a: the same title gives the same hash on every machine and in every version.
std::string ShortHash(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

std::string Trimmed(std::string name) {
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    return name;
}

// Leaves room for the "-999" of a later equal title.
std::string BaseName(const std::string& title, const std::string& prefix, size_t maxLength) {
    // With maxLength 50 the limit is 46: a longer name keeps at most 37 characters, then a dash
    // and 8 hash digits. maxLength must be at least 13, or these unsigned subtractions wrap.
    const size_t limit = maxLength - 4;
    const std::string slug = Slug(title);
    const std::string name = slug.empty() ? Trimmed(prefix) : prefix + slug;
    if (name.size() <= limit)
        return name;
    const std::string hash = ShortHash(title);
    return Trimmed(name.substr(0, limit - hash.size() - 1)) + "-" + hash;
}

} // namespace

std::vector<std::string> UnitNames(const std::vector<std::string>& titles, const std::string& prefix,
                                   size_t maxLength) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& title : titles)
        taken.insert(BaseName(title, prefix, maxLength));
    std::set<std::string> given;
    for (const std::string& title : titles) {
        const std::string base = BaseName(title, prefix, maxLength);
        std::string name = base;
        // A numbered name must also avoid the base names of other titles. For the titles "a", "a"
        // and "a 2" the second "a" skips "-2", which belongs to the third, and ends in "-3".
        for (int n = 2; given.count(name) || (name != base && taken.count(name)); ++n)
            name = base + "-" + std::to_string(n);
        given.insert(name);
        names.push_back(name);
    }
    return names;
}

} // namespace vmc
