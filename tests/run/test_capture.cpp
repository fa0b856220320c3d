// The rules that turn a program's console bytes into lines, fed directly in pieces and read from real
// programs through the pipe.
#include "case_name.h"
#include "engine_fixture.h"
#include "vmc_capture.h"

#include <filesystem>
#include <string_view>

using namespace vmc;
using namespace vmc::test;
using namespace std::string_literals;

namespace {

const std::string Replaced = "\xef\xbf\xbd"; // U+FFFD

struct TByteCase : TNamedCase {
    std::string Input;
    TStringList Expected;
};

const TByteCase ByteCases[] = {
    {"CrLf", "a\r\nb\r\n", {"a", "b"}},
    {"LineFeedAlone", "a\nb\n", {"a", "b"}}, // a line feed alone ends a line as well
    {"CarriageReturnAlone", "x\ry", {"x", "y"}},
    {"EmptyLineBetween", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"TwoLineFeeds", "\n\n", {"", ""}},
    {"CrThenCrLf", "\r\r\n", {"", ""}},
    {"LastLineUnended", "last line", {"last line"}},
    {"ZeroBytesDropped", "a\0b\0\n"s, {"ab"}},
    {"OnlyZeroBytes", "\0\0\0"s, {}},
    {"Empty", "", {}},
    {"ZeroInsideCharacter",
     "\xc3\0\xa4"s,
     {"\xc3\xa4"}}, // a zero byte inside a character is dropped like any other
    // UTF-8 is kept; what is not UTF-8 is replaced, each broken piece by one character
    {"ValidUtf8", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"}},
    {"InvalidByte", "\xc3\xa4\xff!", {"\xc3\xa4" + Replaced + "!"}},
    {"CutCharacterAtEnd", "\xe2\x82", {Replaced}},
    {"CutCharactersInLine",
     "\xe2\x82"
     "A\xe2\x82\nB",
     {Replaced + "A" + Replaced, "B"}},
    {"Overlong", "\xc0\xaf", {Replaced + Replaced}},                                        // overlong
    {"Surrogate", "\xed\xa0\x80", {Replaced + Replaced + Replaced}},                        // surrogate
    {"PastLastCodePoint", "\xf4\x90\x80\x80", {Replaced + Replaced + Replaced + Replaced}}, // past U+10FFFF
    // long plain text goes eight bytes at a time: what it stops at may stand anywhere in a word
    {"LongPlainText", "0123456789abcdef\n0123456\r\n89abcdef", {"0123456789abcdef", "0123456", "89abcdef"}},
    {"LongTextZeroAndInvalid",
     "0123456789\0abcdef\n\n01234\xc3\xa4"
     "6789\xff"
     "abcdef\r"s,
     {"0123456789abcdef", "",
      "01234\xc3\xa4"
      "6789" +
          Replaced + "abcdef"}},
    {"LongTextCharacterAtWordEnd",
     "abcdefg\xe2\x82\xac\nabcdefgh\xe2\x82\nabcdefgh",
     {"abcdefg\xe2\x82\xac", "abcdefgh" + Replaced, "abcdefgh"}},
};

} // namespace

TEST(ConsoleCapture, ByteRulesHoldHoweverTheReadsAreCut) {
    for (const TByteCase& c : ByteCases) {
        SCOPED_TRACE(c.Name);
        for (size_t cut = 0; cut <= c.Input.size(); ++cut) {
            TConsoleCapture capture;
            capture.Feed(c.Input.data(), cut);
            capture.Feed(c.Input.data() + cut, c.Input.size() - cut);
            EXPECT_EQ(AllLines(capture.Take()), c.Expected) << "input " << c.Input << " cut at " << cut;
        }
        TConsoleCapture byByte;
        for (const char& byte : c.Input)
            byByte.Feed(&byte, 1);
        EXPECT_EQ(AllLines(byByte.Take()), c.Expected) << "input " << c.Input << " byte by byte";
    }
}

TEST(ConsoleCapture, TakeStartsAfresh) {
    TConsoleCapture capture;
    capture.Feed("one\r", 4);
    EXPECT_EQ(AllLines(capture.Take()), TStringList{"one"});
    capture.Feed("\ntwo", 4); // the pair was taken apart by Take: this line feed is a line of its own
    EXPECT_EQ(AllLines(capture.Take()), (TStringList{"", "two"}));
}

class CaptureTest : public EngineTest {
protected:
    TStringList Capture(const std::string& parameters) {
        TScheduledJob& job = NewJob("sh", parameters);
        job.CaptureOutput = true;
        RunToEnd(job);
        EXPECT_EQ(job.FExitCode, 0) << parameters;
        return AllLines(job.FConsoleOutput);
    }
};

TEST_F(CaptureTest, RealProgramsOutputFollowsTheByteRules) {
    struct Case : TNamedCase {
        std::string Script;
        TStringList Expected;
    } cases[] = {
        {"CrLf", R"(printf 'a\r\nb\r\n')", {"a", "b"}},
        {"LineFeed", R"(printf 'a\nb\n')", {"a", "b"}},
        {"CarriageReturn", R"(printf 'x\ry')", {"x", "y"}},
        {"ZeroByte", R"(printf 'a\000b\n')", {"ab"}},
        {"StandardError", R"(printf 'out\n'; printf 'err\n' >&2)", {"out", "err"}},
        // pieces that reach the pipe in separate reads, a CR LF pair and a character among them
        {"PiecesInSeparateReads",
         R"(printf 'hal'; sleep 0.1; printf 'f\r'; sleep 0.1; printf '\n\303'; sleep 0.1; printf '\244')",
         {"half", "\xc3\xa4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Capture("-c \"" + c.Script + "\""), c.Expected) << c.Script;
    }
}

TEST_F(CaptureTest, LargeOutputArrivesWholeAndInOrder) {
    TStringList expected;
    for (int i = 1; i <= 20000; ++i)
        expected.push_back("line " + std::to_string(i));
    EXPECT_EQ(Capture("-c 'i=1; while [ $i -le 20000 ]; do echo line $i; i=$((i+1)); done'"), expected);
    EXPECT_EQ(Capture("-c 'head -c 100000 /dev/zero | tr \"\\000\" w'"),
              TStringList{std::string(100000, 'w')});
}

TEST_F(CaptureTest, OutputWrittenJustBeforeTheEndIsKeptWhileAChildHoldsThePipe) {
    // The background sleep keeps the pipe open after the program itself has ended.
    EXPECT_EQ(Capture("-c 'sleep 1 & echo done'"), TStringList{"done"});
}

TEST_F(CaptureTest, TheProgramGetsTheSchedulersStandardInput) {
    std::error_code ec;
    const std::string own = std::filesystem::read_symlink("/proc/self/fd/0", ec).string();
    EXPECT_EQ(Capture("-c 'readlink /proc/$$/fd/0'"), TStringList{own});
}
