// Turns the bytes a program writes to its console into lines as they arrive: CR, LF and CR LF each end
// a line, zero bytes are dropped, and invalid UTF-8 is replaced. Nothing is scanned twice, so an
// output of any size costs about as much as reading it.
#pragma once

#include "vmc_consolelines.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vmc {

class TConsoleCapture {
public:
    // The bytes of one read; a line, a CR LF pair or a character may continue in the next read.
    void Feed(const char* data, size_t size);
    // Memory for the next read, straight after the lines so far: plain text read into it stays where it
    // lies, so that a large output is copied once, from the pipe to its place.
    std::span<char> Room();
    // The first size bytes of the room hold a read's bytes; they are taken as Feed takes them.
    void Filled(size_t size);
    // The lines so far, the last one even when the program did not end it; the capture starts afresh.
    TConsoleLines Take();
    // The lines so far, for a look at those ended since the last look.
    const TConsoleLines& Lines() const { return FLines; }

private:
    // Takes what stands at position i where plain text stops; returns the position after it.
    size_t TakeNonPlain(const char* data, size_t size, size_t i);
    // Takes the next byte of a character begun before; false when it cannot go on with it.
    bool Continue(uint8_t b);
    // A character begun before is given up: its bytes become one replacement character.
    void DropPartial();

    TConsoleLines FLines;
    char* FRoom = nullptr;
    std::string FSpill;    // what of a read is not plain, moved out of the way of the lines
    bool FAfterCR = false; // the last byte was a CR, so an LF right after it belongs to the same break
    // A character whose first bytes came before a zero byte or the end of a read: its bytes so far, how many
    // are missing and the range the next one must lie in.
    char FPartial[4] = {};
    uint8_t FPartialSize = 0;
    uint8_t FMissing = 0;
    uint8_t FNextLow = 0;
    uint8_t FNextHigh = 0;
};

} // namespace vmc
