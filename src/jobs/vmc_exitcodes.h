// Which exit codes of a job's program count as success: a list such as "0 1 23", written with blanks
// (commas are taken as well). An empty list means "0", what every job meant before it could say more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

class TScheduledJob;

// The codes of a list, or nothing when a piece is no exit code (0 to 255) or the list names none.
std::optional<std::vector<int32_t>> ParseExitCodes(std::string_view text);
// The list as the editor shows it: "0" for an empty one.
std::string ExitCodesText(const TScheduledJob& job);
// The list as the job keeps it: the codes in the order given, single blanks, and empty for just "0".
std::string StoredExitCodes(const std::vector<int32_t>& codes);
// A list the user damaged in the file counts as "0": the job then reports every other code as before.
bool ExitCodeSucceeds(const TScheduledJob& job, int32_t exitCode);

} // namespace vmc
