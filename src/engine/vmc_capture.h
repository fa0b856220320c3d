// Turns the bytes a program writes to its console into the captured text: every line ends in CR LF,
// whether the program ended it with CR, CR LF or LF; zero bytes are dropped.
#pragma once

#include <cstddef>
#include <string>

namespace vmc {

class TConsoleCapture {
public:
    // The bytes of one read; a line or a CR LF pair may continue in the next read.
    void Feed(const char* data, size_t size);
    // The text so far, the last line without a break when the program did not end it; the capture
    // starts empty again. Invalid UTF-8 is replaced.
    std::string Take();

private:
    std::string FOutput;
    bool FAfterCR = false; // the last byte was a CR, so an LF right after it belongs to the same break
};

} // namespace vmc
