/*
 * Turns a job's text of success exit codes into numbers and back, and judges an exit code by it.
 * Empty text is read as "0" and a lone 0 is stored as empty, so both forms mean the same. The text
 * is parsed anew for each judgement.
 */
#include "vmc_exitcodes.h"

#include "vmc_jobs.h"

#include <algorithm>
#include <charconv>

namespace vmc {
namespace {

constexpr int32_t HighestExitCode = 255;

bool IsSeparator(char c) {
    return c == ' ' || c == ',' || c == '\t';
}

} // namespace

std::optional<std::vector<int32_t>> ParseExitCodes(std::string_view text) {
    std::vector<int32_t> codes;
    size_t at = 0;
    while (at < text.size()) {
        if (IsSeparator(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        int32_t code = -1;
        const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + end, code);
        // from_chars stops at the first non-digit, so the end is checked too: "12x" would
        // otherwise pass as 12. One bad piece rejects the whole list.
        if (ec != std::errc() || ptr != text.data() + end || code < 0 || code > HighestExitCode)
            return std::nullopt;
        codes.push_back(code);
        at = end;
    }
    if (codes.empty())
        return std::nullopt;
    return codes;
}

std::string ExitCodesText(const TScheduledJob& job) {
    return job.SuccessExitCodes.empty() ? std::string("0") : job.SuccessExitCodes;
}

std::string StoredExitCodes(const std::vector<int32_t>& codes) {
    std::string text;
    for (const int32_t code : codes)
        text += (text.empty() ? "" : " ") + std::to_string(code);
    // Only a single 0 becomes empty; the codes 0, 0 stay "0 0".
    return text == "0" ? std::string() : text;
}

bool ExitCodeSucceeds(const TScheduledJob& job, int32_t exitCode) {
    const auto codes = ParseExitCodes(ExitCodesText(job));
    if (!codes)
        return exitCode == 0;
    return std::find(codes->begin(), codes->end(), exitCode) != codes->end();
}

} // namespace vmc
