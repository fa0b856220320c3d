// The store of a run's console lines: lines of every length across its blocks, seen from both ends and
// read from the front.
#include "vmc_consolelines.h"

#include <gtest/gtest.h>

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

} // namespace

TEST(ConsoleLinesInBlocks, KeepEveryLineInOrderWhateverItsLength) {
    const TLines expected = SampleLines();
    TConsoleLines lines;
    for (const std::string& line : expected) { // each line in two pieces, as reads may bring it
        lines.Append(std::string_view(line).substr(0, line.size() / 2));
        lines.Append(std::string_view(line).substr(line.size() / 2));
        lines.EndLine();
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
