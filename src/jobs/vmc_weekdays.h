// Weekdays as the job model and the calendar both count them: Monday first.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vmc {

enum TWeekDay : uint8_t { wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday, wdSaturday, wdSunday };

// A set of weekdays in one byte: bit n is weekday n, bit 7 is never set.
class TWeekDays {
public:
    constexpr TWeekDays() = default;
    constexpr explicit TWeekDays(uint8_t bits) : FBits(bits & 0x7F) {}
    constexpr TWeekDays(std::initializer_list<TWeekDay> days) {
        for (TWeekDay d : days)
            Include(d);
    }
    constexpr bool Contains(TWeekDay day) const { return (FBits >> day) & 1U; }
    constexpr void Include(TWeekDay day) { FBits = static_cast<uint8_t>(FBits | (1U << day)); }
    constexpr void Exclude(TWeekDay day) { FBits = static_cast<uint8_t>(FBits & ~(1U << day)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool operator==(const TWeekDays&) const = default;

private:
    uint8_t FBits = 0;
};
static_assert(sizeof(TWeekDays) == 1);

} // namespace vmc
