// The lines a run's program wrote to its console, in order and without their line breaks. A run may
// print hundreds of megabytes, so the lines are kept in blocks of whole lines: no block is copied when
// more arrive (only a line not yet ended may move on to the next block), and a reader frees each block
// as soon as it has read past it.
#pragma once

#include "vmc_textblock.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

class TConsoleLines {
public:
    // Adds text whose line feeds, lineEnds of them, each end a line; what follows the last one stays open.
    void AppendLines(std::string_view text, size_t lineEnds);
    // Adds text without a line feed to the line not yet ended.
    void Append(std::string_view text) { AppendLines(text, 0); }
    // Ends the current line, an empty one too.
    void EndLine() { AppendLines("\n", 1); }
    // Memory straight after the text, at least minimum bytes, in the block of the open line: a reader may
    // fill it in place and hand it over with TakeRoom. When the last block has too little room left, a new
    // one takes the open line along, so that lines never cross blocks.
    std::span<char> Room(size_t minimum);
    // The first size bytes of the room, text with lineEnds line feeds, are appended.
    void TakeRoom(size_t size, size_t lineEnds);
    // Text has been appended since the last line was ended.
    bool LineOpen() const { return FOpenBytes > 0; }

    // The ended lines not yet read.
    size_t Count() const { return FCount; }
    bool Empty() const { return FCount == 0; }
    // The first and the last n of them, without reading them.
    std::vector<std::string> Head(size_t n) const;
    std::vector<std::string> Tail(size_t n) const;
    // The last n of them as views into the lines, valid until more text is added or lines are read.
    std::vector<std::string_view> TailViews(size_t n) const;

    // The next ended line; the view stays valid until the next call. Returns false when none is left.
    bool ReadLine(std::string_view& line);

private:
    // Notes the line left open by text just added to the last block.
    void Added(std::string_view text);
    // How much of the text goes into the last block, which is a new one where the last is full.
    size_t NextPiece(std::string_view text);
    // The text of one block, the open line excepted.
    std::string_view EndedText(size_t block) const;

    // Each block holds whole lines, each followed by a line feed; the open line is at the end of the last.
    // A vector, as every job holds one and an empty deque already takes half a kilobyte; a run has few
    // blocks, so moving them when the first is read is cheap.
    std::vector<TTextBlock> FBlocks;
    size_t FCount = 0;
    size_t FOpenBytes = 0;
    size_t FRead = 0; // the position in the first block up to which its lines have been read
};

} // namespace vmc
