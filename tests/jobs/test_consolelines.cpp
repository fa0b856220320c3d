// The store of a run's console lines: lines of every length across its blocks, seen from both ends and
// read from the front.
#include "vmc_consolelines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

using namespace vmc;

namespace {

using TLines = std::vector<std::string>;

// Lines of many lengths, an empty one among them, and one longer than a block.
TLines SampleLines() {
    TLines lines;
    for (int i = 0; i < 40000; ++i)
        lines.push_back(std::to_string(i) + std::string(static_cast<size_t>(i % 200), 'x'));
    lines[100].clear();
    lines[20000] = std::string(3 << 20, 'y');
    return lines;
}

TLines Slice(const TLines& lines, size_t from, size_t to) {
    return TLines(lines.begin() + static_cast<std::ptrdiff_t>(from),
                  lines.begin() + static_cast<std::ptrdiff_t>(to));
}

// The same lines as a program's reads bring them: in pieces of text that end anywhere.
void AppendInPieces(TConsoleLines& lines, const TLines& expected, size_t pieceBytes) {
    std::string text;
    for (const std::string& line : expected)
        text.append(line).push_back('\n');
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view piece = rest.substr(0, pieceBytes);
        lines.AppendLines(piece, static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n')));
        rest.remove_prefix(piece.size());
    }
}

} // namespace

class ConsoleLinesInBlocks : public testing::TestWithParam<size_t> {};

TEST_P(ConsoleLinesInBlocks, KeepEveryLineInOrderWhateverItsLength) {
    const TLines expected = SampleLines();
    TConsoleLines lines;
    if (GetParam() == 0) {
        for (const std::string& line : expected) { // each line in two pieces
            lines.Append(std::string_view(line).substr(0, line.size() / 2));
            lines.Append(std::string_view(line).substr(line.size() / 2));
            lines.EndLine();
        }
    } else {
        AppendInPieces(lines, expected, GetParam());
    }
    lines.Append("not yet ended");
    EXPECT_TRUE(lines.LineOpen());
    ASSERT_EQ(lines.Count(), expected.size());
    EXPECT_EQ(lines.Head(3), Slice(expected, 0, 3));
    EXPECT_EQ(lines.Tail(3), Slice(expected, expected.size() - 3, expected.size()));
    EXPECT_EQ(lines.Head(expected.size() + 1), expected);
    EXPECT_EQ(lines.Tail(expected.size() + 1), expected);

    std::string_view line;
    size_t read = 0;
    for (; read < 25000 && lines.ReadLine(line); ++read)
        ASSERT_EQ(line, expected[read]) << read;
    EXPECT_EQ(lines.Count(), expected.size() - read);
    EXPECT_EQ(lines.Head(2), Slice(expected, read, read + 2));
    EXPECT_EQ(lines.Tail(lines.Count()), Slice(expected, read, expected.size()));
    while (lines.ReadLine(line))
        ASSERT_EQ(line, expected[read++]);
    EXPECT_EQ(read, expected.size());
    EXPECT_TRUE(lines.Empty());
}

// 0: line by line; otherwise pieces of that many bytes, smaller and larger than a block.
INSTANTIATE_TEST_SUITE_P(Feeds, ConsoleLinesInBlocks,
                         testing::Values(size_t{0}, size_t{4099}, size_t{3} << 20),
                         [](const testing::TestParamInfo<size_t>& param) {
                             return param.param == 0 ? std::string("LineByLine")
                                                     : "PiecesOf" + std::to_string(param.param) + "Bytes";
                         });
