/*
 * Pins down how a text is split into words: blanks and tabs separate, quotes and backslashes keep
 * characters together, and an empty list is a valid answer, distinct from no value, which means
 * unfinished text.
 */
#include "case_name.h"
#include "vmc_shellwords.h"

#include <gtest/gtest.h>

using namespace vmc;
using vmc::test::TNamedCase;
using Words = std::vector<std::string>;

TEST(ShellWords, SplitsLikeAShellWithoutExpanding) {
    struct Case : TNamedCase {
        std::string Text;
        Words Expected;
    } cases[] = {
        {"Empty", "", {}},
        {"OnlyBlanks", "   \t ", {}},
        {"BlanksAndTabs", "-a  -b\tc", {"-a", "-b", "c"}},
        {"SingleQuotes", "'two words' x", {"two words", "x"}},
        {"DoubleQuotesEscapes", R"("a \"b\" \\ \$x \n")", {R"(a "b" \ $x \n)"}},
        {"BackslashOutsideQuotes", R"(it\'s a\ b)", {"it's", "a b"}},
        {"EmptyQuotes", "'' \"\"", {"", ""}},
        {"QuotesJoinAWord", "pre'fix'\"post\"", {"prefixpost"}},
        {"ShellSignsStayWords", "$HOME *.txt ~ a;b |c", {"$HOME", "*.txt", "~", "a;b", "|c"}},
        {"BackslashInSingleQuotes", "'back\\slash'", {"back\\slash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto words = SplitShellWords(c.Text);
        ASSERT_TRUE(words.has_value()) << c.Text;
        EXPECT_EQ(*words, c.Expected) << c.Text;
    }
}

TEST(ShellWords, AnOpenQuoteOrTrailingBackslashIsAnError) {
    // In the third text the final backslash has nothing to escape. In the last one the backslash
    // escapes the second quote, so the opening quote is never closed.
    for (const char* text : {"'open", "\"open", "a b\\", "\"a\\\""})
        EXPECT_FALSE(SplitShellWords(text).has_value()) << text;
}
