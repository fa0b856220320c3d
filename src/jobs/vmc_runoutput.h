// What a run's program wrote, line by line with the moment each line arrived, as the history keeps it:
// up to MaxOutputBytes a run. Beyond that the first and the last half are kept and the lines between
// are only counted, so a run that prints for hours still shows how it began and how it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

inline constexpr size_t MaxOutputBytes = size_t{2} << 20;

struct TOutputLine {
    int64_t MSecs = 0; // when the line was read, as ToMSecs of the program's clock
    std::string Text;
};

// The kept lines: the first HeadCount of them, then the place of the lines left out, then the rest.
struct TOutputText {
    std::vector<TOutputLine> Lines;
    size_t HeadCount = 0;
    uint64_t LeftOutLines = 0;
    uint64_t LeftOutBytes = 0; // with one line break a line
};

// The lines lie in two texts, so that a line costs no allocation of its own: a run may print millions.
class TRunOutput {
public:
    void Add(int64_t msecs, std::string_view text);
    bool Empty() const { return FHead.Lines.empty(); }
    TOutputText Text() const;

private:
    struct TLineEnd {
        size_t End; // in the text, after the line
        int64_t MSecs;
    };
    struct TPart {
        std::string Text;
        size_t Start = 0; // where the first line still kept begins
        std::deque<TLineEnd> Lines;
        void Add(int64_t msecs, std::string_view text);
        size_t Bytes() const { return Text.size() - Start; }
        // Gives up the first line; returns its bytes with its line break.
        size_t DropFirst();
        void AppendTo(std::vector<TOutputLine>& lines) const;
    };

    TPart FHead;
    TPart FTail;
    uint64_t FLeftOutLines = 0;
    uint64_t FLeftOutBytes = 0;
};

// The lines as text, one "milliseconds<TAB>text" a line after a first line that says where the lines
// left out lie; Parse gives nothing for text that is not such.
std::string Serialized(const TOutputText& output);
std::optional<TOutputText> ParseOutput(std::string_view text);

// "[… 1200 Zeilen (3145728 Bytes) ausgelassen …]"
std::string LeftOutNote(const TOutputText& output);
// "14:03:07.215  text"
std::string TimedLine(const TOutputLine& line);
// Every kept line with its time, the note in its place.
std::vector<std::string> TimedLines(const TOutputText& output);

} // namespace vmc
