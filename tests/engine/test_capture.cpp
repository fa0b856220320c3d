// The rules that turn a program's console bytes into the captured text, fed directly in pieces and
// read from real programs through the pipe.
#include "engine_fixture.h"
#include "vmc_capture.h"

#include <filesystem>
#include <string_view>

using namespace vmc;
using namespace vmc::test;
using namespace std::string_literals;

namespace {

struct TByteCase {
    std::string Input;
    std::string Expected;
};

const TByteCase ByteCases[] = {
    {"a\r\nb\r\n", "a\r\nb\r\n"},
    {"a\nb\n", "a\r\nb\r\n"}, // a line feed alone ends a line as well
    {"x\ry", "x\r\ny"},
    {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
    {"\n\n", "\r\n\r\n"},
    {"\r\r\n", "\r\n\r\n"},
    {"last line", "last line"},
    {"a\0b\0\n"s, "ab\r\n"},
    {"\0\0\0"s, ""},
    {"", ""},
    {"\xc3\xa4\xff!", "\xc3\xa4\xef\xbf\xbd!"}, // UTF-8 kept, an invalid byte replaced
};

} // namespace

TEST(ConsoleCapture, ByteRulesHoldForEverySplitIntoTwoReads) {
    for (const TByteCase& c : ByteCases) {
        for (size_t cut = 0; cut <= c.Input.size(); ++cut) {
            TConsoleCapture capture;
            capture.Feed(c.Input.data(), cut);
            capture.Feed(c.Input.data() + cut, c.Input.size() - cut);
            EXPECT_EQ(capture.Take(), c.Expected) << "input " << c.Input << " cut at " << cut;
        }
    }
}

TEST(ConsoleCapture, TakeStartsAfresh) {
    TConsoleCapture capture;
    capture.Feed("one\r", 4);
    EXPECT_EQ(capture.Take(), "one\r\n");
    capture.Feed("\ntwo", 4); // the pair was taken apart by Take: this line feed is a line of its own
    EXPECT_EQ(capture.Take(), "\r\ntwo");
}

class CaptureTest : public EngineTest {
protected:
    std::string Capture(const std::string& parameters) {
        TScheduledJob& job = NewJob("sh", parameters);
        job.CaptureOutput = true;
        RunToEnd(job);
        EXPECT_EQ(job.FExitCode, 0) << parameters;
        return job.FConsoleOutput;
    }
};

TEST_F(CaptureTest, RealProgramsOutputFollowsTheByteRules) {
    struct Case {
        std::string Script;
        std::string Expected;
    } cases[] = {
        {R"(printf 'a\r\nb\r\n')", "a\r\nb\r\n"},
        {R"(printf 'a\nb\n')", "a\r\nb\r\n"},
        {R"(printf 'x\ry')", "x\r\ny"},
        {R"(printf 'a\000b\n')", "ab\r\n"},
        {R"(printf 'out\n'; printf 'err\n' >&2)", "out\r\nerr\r\n"},
        // pieces that reach the pipe in separate reads, a CR LF pair among them
        {R"(printf 'hal'; sleep 0.1; printf 'f\r'; sleep 0.1; printf '\nend')", "half\r\nend"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Capture("-c \"" + c.Script + "\""), c.Expected) << c.Script;
}

TEST_F(CaptureTest, LargeOutputArrivesWholeAndInOrder) {
    std::string expected;
    for (int i = 1; i <= 20000; ++i)
        expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(Capture("-c 'i=1; while [ $i -le 20000 ]; do echo line $i; i=$((i+1)); done'"), expected);
    const std::string wide(100000, 'w');
    EXPECT_EQ(Capture("-c 'head -c 100000 /dev/zero | tr \"\\000\" w'"), wide);
}

TEST_F(CaptureTest, OutputWrittenJustBeforeTheEndIsKeptWhileAChildHoldsThePipe) {
    // The background sleep keeps the pipe open after the program itself has ended.
    EXPECT_EQ(Capture("-c 'sleep 1 & echo done'"), "done\r\n");
}

TEST_F(CaptureTest, TheProgramGetsTheSchedulersStandardInput) {
    std::error_code ec;
    const std::string own = std::filesystem::read_symlink("/proc/self/fd/0", ec).string();
    EXPECT_EQ(Capture("-c 'readlink /proc/$$/fd/0'"), own + "\r\n");
}
