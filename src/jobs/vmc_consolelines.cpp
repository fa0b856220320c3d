#include "vmc_consolelines.h"

#include <algorithm>
#include <cstring>

namespace vmc {
namespace {

// A block is filled with whole lines up to the size of a huge page; only a line longer than the room left
// makes it larger.
constexpr size_t BlockCapacity = size_t{2} << 20;

size_t PieceUpTo(std::string_view text, const void* lineFeed) {
    return lineFeed ? static_cast<size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1 : text.size();
}

} // namespace

void TConsoleLines::AppendLines(std::string_view text, size_t lineEnds) {
    FCount += lineEnds;
    while (!text.empty()) {
        const std::string_view piece = text.substr(0, NextPiece(text));
        FBlocks.back().Append(piece);
        Added(piece);
        text.remove_prefix(piece.size());
    }
}

void TConsoleLines::Added(std::string_view text) {
    const void* lastEnd = ::memrchr(text.data(), '\n', text.size());
    FOpenBytes = lastEnd ? text.size() - PieceUpTo(text, lastEnd) : FOpenBytes + text.size();
}

// The first block grows while it is smaller than a full one, and so does a block that is mostly one
// long open line, which would otherwise be moved again with every new block; a full one makes way for
// a new one.
std::span<char> TConsoleLines::Room(size_t minimum) {
    if (FBlocks.empty())
        FBlocks.emplace_back();
    TTextBlock& last = FBlocks.back();
    if (last.Capacity() - last.Size() >= minimum || last.Capacity() < BlockCapacity ||
        FOpenBytes > last.Size() / 2)
        return last.Room(minimum);
    const std::string_view open = last.View().substr(last.Size() - FOpenBytes);
    TTextBlock next(std::max(BlockCapacity, open.size() + minimum));
    next.Append(open);
    last.Truncate(last.Size() - open.size());
    FBlocks.push_back(std::move(next));
    return FBlocks.back().Room(minimum);
}

void TConsoleLines::TakeRoom(size_t size, size_t lineEnds) {
    TTextBlock& last = FBlocks.back();
    last.Grow(size);
    Added(last.View().substr(last.Size() - size));
    FCount += lineEnds;
}

// The first block grows with the output, so that a short output takes little memory.
size_t TConsoleLines::NextPiece(std::string_view text) {
    if (FBlocks.empty())
        FBlocks.emplace_back();
    for (;;) {
        const size_t size = FBlocks.back().Size();
        const size_t room = BlockCapacity - std::min(size, BlockCapacity);
        if (text.size() <= room)
            return text.size();
        if (const void* lastEnd = ::memrchr(text.data(), '\n', room))
            return PieceUpTo(text, lastEnd);
        if (LineOpen() || size == 0) // a line stays in the block it began in
            return PieceUpTo(text, std::memchr(text.data(), '\n', text.size()));
        FBlocks.emplace_back(BlockCapacity);
    }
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
    const std::vector<std::string_view> views = TailViews(n);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string_view> TConsoleLines::TailViews(size_t n) const {
    n = std::min(n, FCount);
    std::vector<std::string_view> lines(n);
    for (size_t block = FBlocks.size(); block > 0 && n > 0; --block) {
        std::string_view text = EndedText(block - 1);
        while (!text.empty() && n > 0) {
            text.remove_suffix(1); // the line's own line feed
            const size_t previous = text.rfind('\n');
            const size_t start = previous == std::string_view::npos ? 0 : previous + 1;
            lines[--n] = text.substr(start);
            text.remove_suffix(text.size() - start);
        }
    }
    return lines;
}

bool TConsoleLines::ReadLine(std::string_view& line) {
    if (FCount == 0)
        return false;
    while (FRead >= FBlocks.front().Size()) {
        FBlocks.erase(FBlocks.begin());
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
