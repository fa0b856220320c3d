// The event log: time texts, the file lines, the debug output and the trimming of the list.
#include "engine_fixture.h"
#include "vmc_paths.h"

#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace vmc;
using namespace vmc::test;

TEST(LogTimeText, FormatsDayMonthYearAndMilliseconds) {
    struct Case {
        TDateTime Value;
        const char* Expected;
    } cases[] = {
        {EncodeDateTime(2007, 3, 5, 14, 30, 15, 123), "05.03.2007 14:30:15,123"},
        {EncodeDateTime(2007, 3, 5, 14, 30, 15, 7), "05.03.2007 14:30:15,007"},
        {EncodeDateTime(2026, 12, 31, 23, 59, 59, 999), "31.12.2026 23:59:59,999"},
        {EncodeDateTime(1999, 1, 1, 0, 0, 0, 0), "01.01.1999 00:00:00,000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTimeText(c.Value), QString(c.Expected));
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
    EXPECT_EQ(ReadFile(FLog.FileName()), "07.03.2005 14:05:09,042 [INFO] Aufgabenplaner aktiviert.\r\n"
                                         "07.03.2005 14:05:09,042 [WARN] Warnung\r\n"
                                         "07.03.2005 14:05:09,042 [ERR] Fehler: Größe\r\n"
                                         " > ausgabe\r\n");
    EXPECT_EQ(ReadFile(Path("stderr.txt")), "[INFO] Aufgabenplaner aktiviert.\n[WARN] Warnung\n"
                                            "[ERR] Fehler: Größe\nausgabe\n");
    ASSERT_EQ(FLog.Count(), 4);
    EXPECT_EQ(FLog.Entry(2).Kind, lkError);
    EXPECT_EQ(FLog.Entry(2).Text, QString("Fehler: Größe"));
    EXPECT_EQ(FLog.Entry(3).Time, FClock.Now());
}

// Line breaks and other control characters cannot forge entries or rewrite the terminal.
TEST_F(EventLogTest, EachEntryIsOneLineWhateverItsText) {
    FClock.Set(EncodeDateTime(2005, 3, 7, 14, 5, 9, 42));
    struct Case {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"Titel\r\n07.03.2005 14:05:09,042 [ERR] gefälscht",
         "Titel␍␊07.03.2005 14:05:09,042 [ERR] gefälscht"},
        {"\x1b[2K\rweg\a", "␛[2K␍weg␇"},
        {"a\tb\x7f\x01", "a␉b␡␁"},
        {"c\u0085d\u2028e\u2029", "c\uFFFDd\uFFFDe\uFFFD"},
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
    for (int row = 0; row < FLog.Count(); ++row)
        EXPECT_EQ(FLog.Entry(row).Text, QString(cases[row].Shown));
}

TEST_F(EventLogTest, TheFileIsCreatedOwnerOnly) {
    FLog.WriteLog(lkInfo, "privat");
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

// A reader that stops (a stalled journal, a terminal held with Ctrl+S) holds nothing up: the log file gets
// every line at once, the stream what its backlog holds, and once it drains the stream says how many
// lines it missed. The pipe itself stays blocking for the others that write to it.
TEST_F(EventLogTest, AStreamNobodyReadsHoldsNothingUp) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const auto closePipe = qScopeGuard([&] {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    });
    FLog.SetDebugOutput(pipeFds[1]);
    TConsoleLines lines;
    for (int i = 0; i < 20000; ++i) {
        lines.Append(std::to_string(100000 + i) + std::string(93, 'x')); // 100 bytes a line
        lines.EndLine();
    }
    FLog.WriteOutput(std::move(lines));
    FLog.Flush();
    EXPECT_EQ(std::filesystem::file_size(FLog.FileName()), 20000U * 104);
    EXPECT_EQ(::fcntl(pipeFds[1], F_GETFL) & O_NONBLOCK, 0);

    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    std::string read;
    const auto readPipe = [&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            read.append(buffer, static_cast<size_t>(n));
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            readPipe();
            return read.find("Zeilen, die Protokolldatei enthält sie.\n") != std::string::npos;
        },
        5000));
    FLog.WriteLog(lkInfo, "danach");
    readPipe();
    const size_t shown = static_cast<size_t>(std::count(read.begin(), read.end(), '\n')) - 2;
    EXPECT_GT(shown * 100, size_t{1} << 20) << "about a megabyte waited for the reader";
    EXPECT_LT(shown * 100, (size_t{1} << 20) + (size_t{1} << 17));
    EXPECT_TRUE(read.ends_with(
        "\n[WARN] Die Standardfehlerausgabe wurde eine Zeit lang nicht gelesen; dort fehlen " +
        std::to_string(20000 - shown) + " Zeilen, die Protokolldatei enthält sie.\n[INFO] danach\n"))
        << read.substr(read.size() - 300);
    EXPECT_EQ(read.substr(0, 100), "100000" + std::string(93, 'x') + "\n");
}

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
    struct Case {
        int32_t MaxBefore, Present, MaxNow, Expected;
    } cases[] = {
        {1000, 1000, 1000, 1001}, {1000, 1001, 1000, 1001}, {1000, 5, 0, 1},
        {1000, 500, 10, 11},      {1000, 3, -5, 1},         {10, 11, 1000, 12},
    };
    for (const Case& c : cases) {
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
