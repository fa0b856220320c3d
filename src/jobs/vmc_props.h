// Property tables: each persistent class lists its stored properties in declaration order with kind,
// declared default and access. The job file writer and reader work only from these tables.
#pragma once

#include "vmc_datetime.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

enum class TPropKind : uint8_t {
    String,
    Boolean,
    Enumeration,
    Set, // set of an enumeration, held as a bit mask
    Int32,
    UInt16,
    DateTime,
    Object,     // a nested persistent object
    Collection, // a list of persistent objects, each stored as an element "o"
    StringList,
};

struct TEnumInfo {
    std::span<const std::string_view> Names; // by ordinal
};

struct TClassInfo;

struct TCollectionInfo {
    const TClassInfo* ItemClass;
    int (*Count)(const void* list);
    const void* (*Item)(const void* list, int index);
    void* (*Add)(void* list);
    void (*Clear)(void* list);
};

struct TPropInfo {
    std::string_view Name = {};
    TPropKind Kind;
    // Declared default of an ordinal property; with a StringList 0: the list is left out while empty.
    std::optional<int64_t> Default = std::nullopt;
    const TEnumInfo* Enum = nullptr;
    const TClassInfo* Class = nullptr;
    const TCollectionInfo* Items = nullptr;

    // Access; the members that fit Kind are set. Ordinals are Boolean, Enumeration, Set and the integers.
    int64_t (*GetOrdinal)(const void* object) = nullptr;
    void (*SetOrdinal)(void* object, int64_t value) = nullptr;
    const std::string& (*GetString)(const void* object) = nullptr;
    void (*SetString)(void* object, std::string_view value) = nullptr;
    TDateTime (*GetDateTime)(const void* object) = nullptr;
    void (*SetDateTime)(void* object, TDateTime value) = nullptr;
    // Object, Collection and StringList: the held object (a TStringList for StringList).
    const void* (*GetObject)(const void* object) = nullptr;
    void* (*MutableObject)(void* object) = nullptr;

    bool IsOrdinal() const { return GetOrdinal != nullptr; }
};

// The reader keeps one slot per property of a class; every table stays within this.
inline constexpr size_t MaxPropsPerClass = 48;

struct TClassInfo {
    std::string_view Name = {};
    std::span<const TPropInfo> Props;
};

const TClassInfo& JobStorageClass();
const TClassInfo& ScheduledJobClass();
const TClassInfo& JobMailClass();

const TEnumInfo& ScheduleFrequencyInfo();
const TEnumInfo& WeekDayInfo();

} // namespace vmc
