// The event log: time texts, the file lines, the debug output and the trimming of the list.
#include "case_name.h"
#include "engine_fixture.h"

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
    EXPECT_EQ(std::filesystem::status(FLog.FileName()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(EventLogTest, TheFileIsAppendedToAndNeverTruncated) {
    WriteFile(FLog.FileName(), "earlier run\r\n");
    FLog.WriteLog(lkOutput, "x");
    EXPECT_EQ(ReadFile(FLog.FileName()), "earlier run\r\n > x\r\n");
}

TEST_F(EventLogTest, AFileThatCannotBeWrittenLosesOnlyItsLine) {
    std::filesystem::create_directory(FLog.FileName()); // cannot be opened as a file, not even by root
    FLog.WriteLog(lkError, "kein Platz");
    EXPECT_EQ(FLog.Count(), 1);
    EXPECT_EQ(ReadFile(Path("stderr.txt")), "[ERR] kein Platz\n");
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
