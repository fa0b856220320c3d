// The kinds of entries of the event log.
#pragma once

#include <cstdint>

namespace vmc {

enum TLogKind : uint8_t { lkInfo, lkWarning, lkError, lkOutput };

} // namespace vmc
