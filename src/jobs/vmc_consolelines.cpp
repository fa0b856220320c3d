#include "vmc_consolelines.h"

#include <algorithm>
#include <cstring>

namespace vmc {
namespace {

// A block is closed at the first line end past this size. The room beyond it, up to the size of a huge
// page, takes the line that crosses the mark without the block being moved to a larger place.
constexpr size_t BlockCapacity = size_t{2} << 20;
constexpr size_t BlockBytes = BlockCapacity - (size_t{64} << 10);

} // namespace

void TConsoleLines::Append(std::string_view text) {
    if (text.empty())
        return;
    if (!LineOpen() && (FBlocks.empty() || FBlocks.back().Size() >= BlockBytes)) {
        // The first block grows with the output, so that a short output takes little memory.
        if (FBlocks.empty())
            FBlocks.emplace_back();
        else
            FBlocks.emplace_back(BlockCapacity);
    }
    FBlocks.back().Append(text);
    FOpenBytes += text.size();
}

void TConsoleLines::EndLine() {
    if (FBlocks.empty())
        FBlocks.emplace_back();
    FBlocks.back().Append('\n');
    FOpenBytes = 0;
    ++FCount;
}

std::string_view TConsoleLines::EndedText(size_t block) const {
    std::string_view text = FBlocks[block].View();
    if (block + 1 == FBlocks.size())
        text.remove_suffix(FOpenBytes);
    if (block == 0)
        text.remove_prefix(FRead);
    return text;
}

std::vector<std::string> TConsoleLines::Head(size_t n) const {
    n = std::min(n, FCount);
    std::vector<std::string> lines;
    lines.reserve(n);
    for (size_t block = 0; block < FBlocks.size() && lines.size() < n; ++block) {
        std::string_view text = EndedText(block);
        while (!text.empty() && lines.size() < n) {
            const size_t end = text.find('\n');
            lines.emplace_back(text.substr(0, end));
            text.remove_prefix(end + 1);
        }
    }
    return lines;
}

std::vector<std::string> TConsoleLines::Tail(size_t n) const {
    n = std::min(n, FCount);
    std::vector<std::string> lines(n);
    for (size_t block = FBlocks.size(); block > 0 && n > 0; --block) {
        std::string_view text = EndedText(block - 1);
        while (!text.empty() && n > 0) {
            text.remove_suffix(1); // the line's own line feed
            const size_t previous = text.rfind('\n');
            const size_t start = previous == std::string_view::npos ? 0 : previous + 1;
            lines[--n] = std::string(text.substr(start));
            text.remove_suffix(text.size() - start);
        }
    }
    return lines;
}

bool TConsoleLines::ReadLine(std::string_view& line) {
    if (FCount == 0)
        return false;
    while (FRead >= FBlocks.front().Size()) {
        FBlocks.pop_front();
        FRead = 0;
    }
    const std::string_view block = FBlocks.front().View();
    const char* start = block.data() + FRead;
    const auto* end = static_cast<const char*>(std::memchr(start, '\n', block.size() - FRead));
    line = std::string_view(start, static_cast<size_t>(end - start));
    FRead += line.size() + 1;
    --FCount;
    return true;
}

} // namespace vmc
