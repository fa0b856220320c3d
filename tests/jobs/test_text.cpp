// The small text helpers shared by the layers.
#include "vmc_text.h"

#include <gtest/gtest.h>

using namespace vmc;

TEST(ConsoleLines, SplitAtEachKindOfBreak) {
    // A \r\n pair is one break, so two in a row enclose one empty line, while a break at the very
    // end adds no further line.
    EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\rb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitLines("\n"), (std::vector<std::string>{""}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(FileNamePart, IsTheTextAfterTheLastSlash) {
    EXPECT_EQ(FileNamePart("/opt/tools/Backup"), "Backup");
    EXPECT_EQ(FileNamePart("Backup"), "Backup");
    // Nothing follows the slash here.
    EXPECT_EQ(FileNamePart("dir/"), "");
}
