// The store of a run's console lines: lines of every length across its blocks, seen from both ends and
// read from the front.
#include "case_name.h"
#include "vmc_consolelines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

using namespace vmc;
using namespace vmc::test;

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

// The text of the lines, each ended by a line feed.
std::string TextOf(const TLines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text.append(line).push_back('\n');
    return text;
}

size_t LineEnds(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The ways the lines may come: one by one in two pieces each, in pieces of text that end anywhere, or
// read straight into the room the lines offer, as a program's reads bring them.
void LineByLine(TConsoleLines& lines, const TLines& expected) {
    for (const std::string& line : expected) {
        lines.Append(std::string_view(line).substr(0, line.size() / 2));
        lines.Append(std::string_view(line).substr(line.size() / 2));
        lines.EndLine();
    }
}

template <size_t PieceBytes> void InPieces(TConsoleLines& lines, const TLines& expected) {
    const std::string text = TextOf(expected);
    for (std::string_view rest = text; !rest.empty(); rest.remove_prefix(std::min(rest.size(), PieceBytes)))
        lines.AppendLines(rest.substr(0, PieceBytes), LineEnds(rest.substr(0, PieceBytes)));
}

template <size_t ReadBytes> void IntoRoom(TConsoleLines& lines, const TLines& expected) {
    const std::string text = TextOf(expected);
    for (std::string_view rest = text; !rest.empty();) {
        const std::span<char> room = lines.Room(ReadBytes);
        const std::string_view read = rest.substr(0, std::min(room.size(), ReadBytes));
        std::copy(read.begin(), read.end(), room.begin());
        lines.TakeRoom(read.size(), LineEnds(read));
        rest.remove_prefix(read.size());
    }
}

struct TFeedCase : TNamedCase {
    void (*Feed)(TConsoleLines&, const TLines&);
};

const TFeedCase FeedCases[] = {
    {{"LineByLine"}, LineByLine},
    {{"SmallPieces"}, InPieces<4099>},
    {{"PiecesLargerThanABlock"}, InPieces<(size_t{3} << 20)>},
    {{"ReadsIntoTheRoom"}, IntoRoom<(size_t{64} << 10)>},
};

} // namespace

class ConsoleLinesInBlocks : public testing::TestWithParam<TFeedCase> {};

TEST_P(ConsoleLinesInBlocks, KeepEveryLineInOrderWhateverItsLength) {
    const TLines expected = SampleLines();
    TConsoleLines lines;
    GetParam().Feed(lines, expected);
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

INSTANTIATE_TEST_SUITE_P(Feeds, ConsoleLinesInBlocks, testing::ValuesIn(FeedCases), TCaseName());
