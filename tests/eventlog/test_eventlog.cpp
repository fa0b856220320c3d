// The event log: time texts, the file lines, the debug output and the trimming of the list.
#include "case_name.h"
#include "engine_fixture.h"
#include "vmc_paths.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace vmc;
using namespace vmc::test;

TEST(LogTimeText, FormatsDayMonthYearAndMilliseconds) {
    struct Case : TNamedCase {
        TDateTime Value;
        const char* Expected;
    } cases[] = {
        {"Milliseconds", EncodeDateTime(2007, 3, 5, 14, 30, 15, 123), "05.03.2007 14:30:15,123"},
        {"ZeroPaddedMilliseconds", EncodeDateTime(2007, 3, 5, 14, 30, 15, 7), "05.03.2007 14:30:15,007"},
        {"YearsEnd", EncodeDateTime(2026, 12, 31, 23, 59, 59, 999), "31.12.2026 23:59:59,999"},
        {"MidnightOfNewYear", EncodeDateTime(1999, 1, 1, 0, 0, 0, 0), "01.01.1999 00:00:00,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LogTimeText(c.Value), QString(c.Expected));
    }
    EXPECT_EQ(ZeroPadded(7, 3), QString("007"));
    EXPECT_EQ(ZeroPadded(12345, 3), QString("12345"));
}

using EventLogTest = EngineTest;

TEST_F(EventLogTest, EachKindHasItsFileLineAndDebugLine) {
    FClock.Set(EncodeDateTime(2005, 3, 7, 14, 5, 9, 42));
    FLog.WriteLog(lkInfo, "Aufgabenplaner aktiviert.");
    FLog.WriteLog(lkWarning, "Warnung");
    FLog.WriteLog(lkError, "Fehler: Größe");
    FLog.WriteLog(lkOutput, "ausgabe");
    EXPECT_EQ(FLog.FileName(), FProgramFile + ".log");
    // Output of a program gets neither time nor kind in the file, just the " > " mark; in the
    // debug output it stands bare.
    EXPECT_EQ(ReadFile(FLog.FileName()), "07.03.2005 14:05:09,042 [INFO] Aufgabenplaner aktiviert.\r\n"
                                         "07.03.2005 14:05:09,042 [WARN] Warnung\r\n"
                                         "07.03.2005 14:05:09,042 [ERR] Fehler: Größe\r\n"
                                         " > ausgabe\r\n");
    EXPECT_EQ(ReadFile(Path("stderr.txt")), "[INFO] Aufgabenplaner aktiviert.\n[WARN] Warnung\n"
                                            "[ERR] Fehler: Größe\nausgabe\n");
    ASSERT_EQ(FLog.Count(), 4);
    EXPECT_EQ(FLog.Entry(2).Kind, lkError);
    EXPECT_EQ(FLog.Entry(2).Text, QString("Fehler: Größe"));
    // The list keeps the time even for an output entry, whose file line does not show it.
    EXPECT_EQ(FLog.Entry(3).Time, FClock.Now());
}

// Line breaks and other control characters cannot forge entries or rewrite the terminal.
TEST_F(EventLogTest, EachEntryIsOneLineWhateverItsText) {
    FClock.Set(EncodeDateTime(2005, 3, 7, 14, 5, 9, 42));
    struct Case : TNamedCase {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"LineBreakForgesAnEntry", "Titel\r\n07.03.2005 14:05:09,042 [ERR] gefälscht",
         "Titel␍␊07.03.2005 14:05:09,042 [ERR] gefälscht"},
        {"TerminalEscape", "\x1b[2K\rweg\a", "␛[2K␍weg␇"},
        {"TabDeleteAndControl", "a\tb\x7f\x01", "a␉b␡␁"},
        {"UnicodeLineBreaks", "c\u0085d\u2028e\u2029", "c\uFFFDd\uFFFDe\uFFFD"},
    };
    std::string file, debug;
    for (const Case& c : cases) {
        FLog.WriteLog(lkInfo, c.Text);
        file += "07.03.2005 14:05:09,042 [INFO] " + std::string(c.Shown) + "\r\n";
        debug += "[INFO] " + std::string(c.Shown) + "\n";
    }
    EXPECT_EQ(ReadFile(FLog.FileName()), file);
    EXPECT_EQ(ReadFile(Path("stderr.txt")), debug);
    ASSERT_EQ(FLog.Count(), static_cast<int>(std::size(cases)));
    for (int row = 0; row < FLog.Count(); ++row) {
        SCOPED_TRACE(cases[row].Name);
        EXPECT_EQ(FLog.Entry(row).Text, QString(cases[row].Shown));
    }
}

TEST_F(EventLogTest, TheFileIsCreatedOwnerOnly) {
    FLog.WriteLog(lkInfo, "privat");
    // The comparison is exact: a single right for group or others fails the test.
    EXPECT_EQ(std::filesystem::status(FLog.FileName()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(EventLogTest, TheFileIsAppendedToAndNeverTruncated) {
    WriteFile(FLog.FileName(), "earlier run\r\n");
    FLog.WriteLog(lkOutput, "x");
    EXPECT_EQ(ReadFile(FLog.FileName()), "earlier run\r\n > x\r\n");
}

// The entry still reaches the list and the debug output at once, and the file once it can be written.
TEST_F(EventLogTest, AFileThatCannotBeWrittenGetsItsEntriesLater) {
    FClock.Set(EncodeDateTime(2005, 3, 7, 14, 5, 9, 42));
    std::filesystem::create_directory(FLog.FileName()); // cannot be opened as a file, not even by root
    FLog.WriteLog(lkError, "kein Platz");
    const std::string warning = "[WARN] Die Protokolldatei \"" + FLog.FileName() +
                                "\" kann nicht geschrieben werden: Is a directory. Die Einträge warten im "
                                "Speicher und werden nachgetragen, sobald es wieder geht.";
    FLog.Flush();
    EXPECT_EQ(FLog.Count(), 2);
    EXPECT_EQ(ReadFile(Path("stderr.txt")), "[ERR] kein Platz\n" + warning + "\n");

    std::filesystem::remove(FLog.FileName());
    FClock.AdvanceMSecs(90000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FLog.Count() == 3; }, 5000));
    FLog.Flush();
    EXPECT_EQ(ReadFile(FLog.FileName()),
              "07.03.2005 14:05:09,042 [ERR] kein Platz\r\n07.03.2005 14:05:09,042 " + warning +
                  "\r\n07.03.2005 14:06:39,042 [INFO] Die Protokolldatei \"" + FLog.FileName() +
                  "\" war 1 min 30 s lang nicht beschreibbar; 2 Einträge "
                  "nachgetragen.\r\n");
}

// The file is kept open, but a file moved away or deleted by another program (a log rotation) is not
// written to any more: the next entry starts a new file at the path.
TEST_F(EventLogTest, AMovedOrDeletedFileIsFollowedByANewOne) {
    FLog.WriteLog(lkOutput, "eins");
    std::filesystem::rename(FLog.FileName(), FLog.FileName() + ".1");
    FLog.WriteLog(lkOutput, "zwei");
    std::filesystem::remove(FLog.FileName());
    FLog.WriteLog(lkOutput, "drei");
    EXPECT_EQ(ReadFile(FLog.FileName() + ".1"), " > eins\r\n");
    EXPECT_EQ(ReadFile(FLog.FileName()), " > drei\r\n");
}

// Beyond about four megabytes of waiting entries the oldest give way, and the log counts them.
TEST_F(EventLogTest, TooManyWaitingEntriesLoseTheOldestAndSaySo) {
    std::filesystem::create_directory(FLog.FileName());
    const std::string line(994, 'x'); // 1,004 bytes with the number, " > " and CR LF
    TConsoleLines lines;
    for (int i = 0; i < 5000; ++i) {
        lines.Append(std::to_string(10000 + i) + line);
        lines.EndLine();
    }
    FLog.WriteOutput(std::move(lines));
    FLog.Flush();
    std::filesystem::remove(FLog.FileName());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return FLog.Entry(FLog.Count() - 1).Text.contains("nicht beschreibbar;"); }, 5000));
    FLog.Flush();
    const std::string file = ReadFile(FLog.FileName());
    ASSERT_GT(file.size(), 8U);
    const size_t lost = std::stoul(file.substr(3, 5)) - 10000;
    const size_t warning = file.find("[WARN]");
    EXPECT_LE(warning, size_t{4} << 20) << "the newest entries are kept, up to four megabytes";
    EXPECT_GT(warning, (size_t{4} << 20) - 1004 - 300);
    EXPECT_NE(file.find(" war 0 ms lang nicht beschreibbar; " + std::to_string(5001 - lost) +
                        " Einträge nachgetragen. " + std::to_string(lost) +
                        " Einträge gingen verloren, weil zu viele warteten.\r\n"),
              std::string::npos)
        << file.substr(file.size() - 300);
}

// Entries that all gave way to one longer than the bound still end the fault in the log.
TEST_F(EventLogTest, AnEntryLongerThanTheBoundIsCountedAsLost) {
    std::filesystem::create_directory(FLog.FileName());
    FLog.WriteLog(lkInfo, "vorher");
    FLog.Flush();
    TConsoleLines lines;
    lines.Append(std::string((size_t{5} << 20), 'x'));
    lines.EndLine();
    FLog.WriteOutput(std::move(lines));
    FLog.Flush();
    std::filesystem::remove(FLog.FileName());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return FLog.Entry(FLog.Count() - 1).Text.contains("nicht beschreibbar;"); }, 5000));
    FLog.Flush();
    EXPECT_EQ(ReadFile(FLog.FileName()),
              "05.03.2026 10:00:00,000 [WARN] Die Protokolldatei \"" + FLog.FileName() +
                  "\" war 0 ms lang nicht beschreibbar; 0 Einträge nachgetragen. 3 "
                  "Einträge gingen verloren, weil zu viele warteten.\r\n");
}

enum class TReader { Pipe, Terminal, Socket };

// A stream whose reader has stopped: a pipe nobody reads, a terminal whose output is held as Ctrl+S
// holds it, or a socket as the journal gives. Both ends are closed when it ends; the reader's end never
// blocks.
class TStalledStream {
public:
    explicit TStalledStream(TReader reader) : FTerminal(reader == TReader::Terminal) {
        int fds[2] = {-1, -1};
        if (reader == TReader::Socket) {
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
            FReader = fds[0];
            FWriter = fds[1];
        } else if (FTerminal) {
            FReader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::grantpt(FReader);
            ::unlockpt(FReader);
            FWriter = ::open(::ptsname(FReader), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            termios mode{};
            ::tcgetattr(FWriter, &mode);
            ::cfmakeraw(&mode); // the lines as written, without CR before each LF
            ::tcsetattr(FWriter, TCSANOW, &mode);
            ::tcflow(FWriter, TCOOFF);
        } else {
            ::pipe2(fds, O_CLOEXEC);
            FReader = fds[0];
            FWriter = fds[1];
        }
        ::fcntl(FReader, F_SETFL, O_NONBLOCK);
    }
    ~TStalledStream() {
        ::close(FReader);
        ::close(FWriter);
    }
    TStalledStream(const TStalledStream&) = delete;
    TStalledStream& operator=(const TStalledStream&) = delete;

    int Writer() const { return FWriter; }
    bool Open() const { return FReader >= 0 && FWriter >= 0; }
    // The reader goes on: Ctrl+Q, or a pipe read again.
    void Release() const {
        if (FTerminal)
            ::tcflow(FWriter, TCOON);
    }
    // What arrives while the event loop makes a hundred passes: a terminal passes on a few kilobytes at a
    // time.
    void ReadInto(std::string& text) const {
        char buffer[65536];
        for (int pass = 0; pass < 100; ++pass) {
            QCoreApplication::processEvents();
            for (ssize_t n; (n = ::read(FReader, buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    bool FTerminal;
    int FReader = -1;
    int FWriter = -1;
};

struct TStreamCase : TNamedCase {
    TReader Reader;
};

class StalledStreamTest : public EngineTest, public ::testing::WithParamInterface<TStreamCase> {};

// A reader that stops holds nothing up: the log file gets
// every line at once, the stream what its backlog holds, and once it drains the stream says how many
// lines it missed. The stream itself stays blocking for the others that write to it.
TEST_P(StalledStreamTest, HoldsNothingUpAndSaysHowManyLinesItMissed) {
    const TStalledStream stream(GetParam().Reader);
    ASSERT_TRUE(stream.Open());
    FLog.SetDebugOutput(stream.Writer());
    TConsoleLines lines;
    for (int i = 0; i < 20000; ++i) {
        lines.Append(std::to_string(100000 + i) + std::string(93, 'x')); // 100 bytes a line
        lines.EndLine();
    }
    FLog.WriteOutput(std::move(lines));
    FLog.Flush();
    EXPECT_EQ(std::filesystem::file_size(FLog.FileName()), 20000U * 104);
    EXPECT_EQ(::fcntl(stream.Writer(), F_GETFL) & O_NONBLOCK, 0);

    stream.Release();
    std::string read;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stream.ReadInto(read);
            return read.find("Zeilen, die Protokolldatei enthält sie.\n") != std::string::npos;
        },
        5000));
    FLog.WriteLog(lkInfo, "danach");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stream.ReadInto(read);
            return read.ends_with("[INFO] danach\n");
        },
        5000));
    const size_t shown = static_cast<size_t>(std::count(read.begin(), read.end(), '\n')) - 2;
    EXPECT_GE(shown * 100 + 100, size_t{1} << 20) << "about a megabyte waited for the reader";
    EXPECT_LT(shown * 100, (size_t{1} << 20) + (size_t{1} << 19)) << "and what the system holds for it";
    EXPECT_TRUE(read.ends_with(
        "\n[WARN] Die Standardfehlerausgabe wurde eine Zeit lang nicht gelesen; dort fehlen " +
        std::to_string(20000 - shown) + " Zeilen, die Protokolldatei enthält sie.\n[INFO] danach\n"))
        << read.substr(read.size() - 300);
    EXPECT_EQ(read.substr(0, 100), "100000" + std::string(93, 'x') + "\n");
}

INSTANTIATE_TEST_SUITE_P(Readers, StalledStreamTest,
                         ::testing::Values(TStreamCase{{"PipeNobodyReads"}, TReader::Pipe},
                                           TStreamCase{{"TerminalHeldWithCtrlS"}, TReader::Terminal},
                                           TStreamCase{{"StalledJournalSocket"}, TReader::Socket}),
                         TCaseName());

// On a disk that fills up, the line cut by the full disk stays cut, and the entries from it on follow
// in full on lines of their own once there is room again.
TEST(LogFileOnAFullDisk, KeepsItsEntriesAndWritesThemWhenThereIsRoomAgain) {
    QTemporaryDir dir;
    const std::string data = dir.filePath("daten").toStdString();
    std::filesystem::create_directory(data);
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(data.c_str(), MNT_DETACH); });
    SetProgramFileForTests(data + "/velmorCron");
    TManualClock clock(EncodeDateTime(2026, 3, 5, 10, 0, 0));
    const TClockOverride useClock(clock);
    const TStderrCapture quiet(dir.filePath("stderr.txt").toStdString());
    const std::string filler = data + "/filler";
    WriteFile(filler, std::string(15 * 4096, '.')); // one page of 16 is left for the log

    TEventLog log([] { return 1000; });
    const std::string text(65, 'a'); // 100 bytes with time stamp, tag and CR LF
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        log.WriteLog(lkInfo, QString::number(10 + i) + QString::fromStdString(text));
        expected += "05.03.2026 10:00:00,000 [INFO] " + std::to_string(10 + i) + text + "\r\n";
    }
    log.Flush();
    const std::string cut = ReadFile(log.FileName());
    ASSERT_EQ(cut.size(), 4096U);
    EXPECT_EQ(cut, expected.substr(0, 4096)) << "the 41st entry is cut after 96 bytes";

    clock.AdvanceMSecs(4 * 60000 + 12000);
    std::filesystem::remove(filler);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.Entry(log.Count() - 1).Text.contains("nicht beschreibbar;"); }, 5000));
    log.Flush();
    const std::string warning = "05.03.2026 10:00:00,000 [WARN] Die Protokolldatei \"" + log.FileName() +
                                "\" kann nicht geschrieben werden: No space left on device. Die Einträge "
                                "warten im Speicher und werden nachgetragen, sobald es wieder geht.\r\n";
    const std::string caughtUp = "05.03.2026 10:04:12,000 [INFO] Die Protokolldatei \"" + log.FileName() +
                                 "\" war 4 min 12 s lang nicht beschreibbar; 21 Einträge nachgetragen.\r\n";
    EXPECT_EQ(ReadFile(log.FileName()),
              cut + "\r\n" + expected.substr(4000, 100) + warning + expected.substr(4100) + caughtUp);
}
TEST_F(EventLogTest, TheListKeepsAtMostMaxLogLinesPlusTheNewEntry) {
    struct Case : TNamedCase {
        int32_t MaxBefore, Present, MaxNow, Expected;
    } cases[] = {
        {"AtTheLimit", 1000, 1000, 1000, 1001}, {"AboveTheLimit", 1000, 1001, 1000, 1001},
        {"LimitZero", 1000, 5, 0, 1},           {"LimitLowered", 1000, 500, 10, 11},
        {"LimitNegative", 1000, 3, -5, 1},      {"LimitRaised", 10, 11, 1000, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEventLog log([&] { return FStorage.MaxLogLines; });
        FStorage.MaxLogLines = c.MaxBefore;
        for (int i = 0; i < c.Present; ++i)
            log.WriteLog(lkOutput, QString::number(i));
        ASSERT_EQ(log.Count(), c.Present);
        FStorage.MaxLogLines = c.MaxNow;
        int trimmed = 0;
        QObject::connect(&log, &TEventLog::EntriesAboutToBeTrimmed, [&](int count) { trimmed = count; });
        log.WriteLog(lkInfo, "neu");
        EXPECT_EQ(log.Count(), c.Expected) << c.Present << " " << c.MaxNow;
        EXPECT_EQ(trimmed, c.Present + 1 - c.Expected);
        EXPECT_EQ(log.Entry(log.Count() - 1).Text, QString("neu"));
        if (log.Count() > 1) {
            EXPECT_EQ(log.Entry(0).Text,
                      QString::number(c.Present + 1 - c.Expected)); // the oldest went first
        }
    }
}
