/*
 * Turns the five texts of a cron schedule into bit sets, one bit per permitted value.
 * ParseCronFields hands each text with its entry in Kinds to Field, which tries it as a single
 * name and otherwise splits it at the commas and joins the sets that Element builds. Failure
 * travels upwards as a text in the variant, so the first bad field ends the parse with its reason.
 * Nicknames are only translated into the same five texts and are not parsed here.
 */
#include "vmc_cronfields.h"

#include "vmc_text.h"

#include <charconv>

namespace vmc {
namespace {

// Low and High bound the numbers Value accepts, so High must stay below the 64 bits of TValues,
// where a value is its own bit number.
struct TFieldKind {
    const char* Name; // in the reasons: "Minute", "Stunde", ...
    int Low;
    int High;
    // Three-letter names for the values from Low on, or nullptr.
    const std::array<const char*, 12>* Names;
};

constexpr std::array<const char*, 12> MonthNames{"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char*, 12> DayNames{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// Weekday 7 is Sunday again; it is folded onto 0 once the field is read.
constexpr std::array<TFieldKind, 5> Kinds{{
    {"Minute", 0, 59, nullptr},
    {"Stunde", 0, 23, nullptr},
    {"Tag des Monats", 1, 31, nullptr},
    {"Monat", 1, 12, &MonthNames},
    {"Wochentag", 0, 7, &DayNames},
}};

using TValues = std::bitset<64>;
using TRead = std::variant<TValues, std::string>;

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, as in "5x", where from_chars alone would succeed
    // with 5. A number too large for int comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int> Value(std::string_view text, const TFieldKind& kind) {
    const std::optional<int> value = Number(text);
    if (!value || *value < kind.Low || *value > kind.High)
        return std::nullopt;
    return value;
}

std::string Invalid(const TFieldKind& kind, std::string_view text) {
    return "ungültiges Feld " + std::string(kind.Name) + " \"" + std::string(text) + "\"";
}

// A whole field that is one name; the manual allows names neither in ranges nor in lists.
std::optional<int> NameValue(std::string_view text, const TFieldKind& kind) {
    if (!kind.Names || text.size() != 3)
        return std::nullopt;
    // DayNames fills only seven of the twelve places; the rest are null and must be skipped.
    // Adding Low turns the index into the value: "mar" is at index 2 and gives month 3, "sun"
    // gives 0.
    for (size_t i = 0; i < kind.Names->size(); ++i)
        if ((*kind.Names)[i] && SameText(text, (*kind.Names)[i]))
            return kind.Low + static_cast<int>(i);
    return std::nullopt;
}

// One element of a list: "*", "n" or "a-b", each optionally followed by "/step" (a lone "n" takes none).
TRead Element(std::string_view text, const TFieldKind& kind) {
    int step = 1;
    const size_t slash = text.find('/');
    std::string_view range = text.substr(0, slash);
    if (slash != std::string_view::npos) {
        const std::optional<int> s = Number(text.substr(slash + 1));
        // A step below 1 would keep the loop below from moving on.
        if (!s || *s < 1 || (range != "*" && range.find('-') == std::string_view::npos))
            return Invalid(kind, text);
        step = *s;
    }
    int low = kind.Low;
    int high = kind.High;
    if (range != "*") {
        const size_t dash = range.find('-');
        const std::optional<int> a = Value(range.substr(0, dash), kind);
        // Without a dash both ends are the same number. An empty end, as in "5-" or "-5", fails in
        // Number.
        const std::optional<int> b = dash == std::string_view::npos ? a : Value(range.substr(dash + 1), kind);
        if (!a || !b || *a > *b)
            return Invalid(kind, text);
        low = *a;
        high = *b;
    }
    TValues values;
    // Counting starts at the lower end, not at a multiple of the step: "10-20/5" gives 10, 15 and
    // 20, "1-10/4" gives 1, 5 and 9.
    for (int v = low; v <= high; v += step)
        values.set(static_cast<size_t>(v));
    return values;
}

TRead Field(std::string_view text, const TFieldKind& kind) {
    if (const std::optional<int> named = NameValue(text, kind))
        return TValues().set(static_cast<size_t>(*named));
    TValues values;
    while (true) {
        const size_t comma = text.find(',');
        // An empty element, from an empty field, a doubled comma or one at the end, is refused by
        // Element. The reason quotes the element alone: "0,75" as minutes names "75".
        const TRead element = Element(text.substr(0, comma), kind);
        if (const auto* reason = std::get_if<std::string>(&element))
            return *reason;
        values |= std::get<TValues>(element);
        if (comma == std::string_view::npos)
            return values;
        text.remove_prefix(comma + 1);
    }
}

template <size_t N> std::bitset<N> Narrowed(const TValues& values) {
    std::bitset<N> narrow;
    for (size_t i = 0; i < N; ++i)
        narrow[i] = values[i];
    return narrow;
}

} // namespace

std::variant<TCronFields, std::string> ParseCronFields(const TCronFieldTexts& texts) {
    std::array<TValues, 5> read;
    for (size_t i = 0; i < texts.size(); ++i) {
        TRead field = Field(texts[i], Kinds[i]);
        if (auto* reason = std::get_if<std::string>(&field))
            return std::move(*reason);
        read[i] = std::get<TValues>(field);
    }
    // This has to come before the narrowing to seven bits, which drops bit 7: "5-7" becomes 0, 5
    // and 6, while a lone "7" would otherwise leave no weekday at all.
    if (read[4][7])
        read[4].set(0);
    TCronFields fields;
    fields.Minutes = Narrowed<60>(read[0]);
    fields.Hours = Narrowed<24>(read[1]);
    fields.Days = Narrowed<32>(read[2]);
    fields.Months = Narrowed<13>(read[3]);
    fields.WeekDays = Narrowed<7>(read[4]);
    fields.DaysStar = texts[2].front() == '*';
    fields.WeekDaysStar = texts[4].front() == '*';
    return fields;
}

std::optional<TCronFieldTexts> NicknameFields(std::string_view nickname) {
    static const std::array<std::pair<const char*, TCronFieldTexts>, 7> Nicknames{{
        {"@hourly", {"0", "*", "*", "*", "*"}},
        {"@daily", {"0", "0", "*", "*", "*"}},
        {"@midnight", {"0", "0", "*", "*", "*"}},
        {"@weekly", {"0", "0", "*", "*", "0"}},
        {"@monthly", {"0", "0", "1", "*", "*"}},
        {"@yearly", {"0", "0", "1", "1", "*"}},
        {"@annually", {"0", "0", "1", "1", "*"}},
    }};
    for (const auto& [name, texts] : Nicknames)
        if (SameText(nickname, name))
            return texts;
    return std::nullopt;
}

} // namespace vmc
