/*
 * Checks splitting a text into words by shell quoting rules, first against a table of expected
 * words, then with unfinished texts that must give no result.
 */
#include "vmc_shellwords.h"

#include <gtest/gtest.h>

using namespace vmc;
using Words = std::vector<std::string>;

TEST(ShellWords, SplitsLikeAShellWithoutExpanding) {
    struct Case {
        std::string Text;
        Words Expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"-a  -b\tc", {"-a", "-b", "c"}},
        {"'two words' x", {"two words", "x"}},
        {R"("a \"b\" \\ \$x \n")", {R"(a "b" \ $x \n)"}},
        {R"(it\'s a\ b)", {"it's", "a b"}},
        {"'' \"\"", {"", ""}},
        {"pre'fix'\"post\"", {"prefixpost"}},
        {"$HOME *.txt ~ a;b |c", {"$HOME", "*.txt", "~", "a;b", "|c"}},
        {"'back\\slash'", {"back\\slash"}},
    };
    for (const Case& c : cases) {
        const auto words = SplitShellWords(c.Text);
        // Stops the test on a missing result, which the next line would otherwise dereference.
        ASSERT_TRUE(words.has_value()) << c.Text;
        EXPECT_EQ(*words, c.Expected) << c.Text;
    }
}

TEST(ShellWords, AnOpenQuoteOrTrailingBackslashIsAnError) {
    // In the last text the backslash escapes the second quote, so the first stays open.
    for (const char* text : {"'open", "\"open", "a b\\", "\"a\\\""})
        EXPECT_FALSE(SplitShellWords(text).has_value()) << text;
}
