// Memory for a long text that costs what the text needs. A run may print hundreds of megabytes, and on a
// virtual machine a page fault costs more than copying the page: a block of a few megabytes lies on huge
// pages where the system offers them (one fault per 2 MB rather than one per 4 kB), and its memory goes
// back to the system the moment the block is freed, not into the allocator's keeping.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace vmc {

class TTextBlock {
public:
    TTextBlock() = default;
    // Room for capacity bytes without a move.
    explicit TTextBlock(size_t capacity);
    TTextBlock(TTextBlock&& other) noexcept;
    TTextBlock& operator=(TTextBlock&& other) noexcept;
    TTextBlock(const TTextBlock&) = delete;
    TTextBlock& operator=(const TTextBlock&) = delete;
    ~TTextBlock();

    std::string_view View() const { return {FData, FSize}; }
    size_t Size() const { return FSize; }
    size_t Capacity() const { return FCapacity; }

    bool Empty() const { return FSize == 0; }
    // Keeps the memory for what comes next.
    void Clear() { FSize = 0; }

    // The free memory after the text, at least minimum bytes of it, for text to be made in place and then
    // taken in by Grow; a block with less moves to a place twice as large.
    std::span<char> Room(size_t minimum) {
        if (minimum > FCapacity - FSize)
            Reserve(std::max(FCapacity * 2, FSize + minimum));
        return {FData + FSize, FCapacity - FSize};
    }
    void Grow(size_t bytes) { FSize += bytes; }
    // Gives up the text from size on.
    void Truncate(size_t size) { FSize = size; }

    // Adds text at the end; a full block moves to a place twice as large. Throws std::bad_alloc. Kept
    // inline: a log of millions of short lines makes millions of small appends.
    void Append(std::string_view text) {
        if (text.empty())
            return;
        std::memcpy(Room(text.size()).data(), text.data(), text.size());
        FSize += text.size();
    }
    void Append(char c) { Append(std::string_view(&c, 1)); }

private:
    void Reserve(size_t capacity);
    void Release();

    char* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0; // the mapping's size
};

} // namespace vmc
