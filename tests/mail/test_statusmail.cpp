// Building the status mail: the choice of mail, the address lists, the body lines and the attachments.
#include "vmc_jobthread.h"
#include "vmc_statusmail.h"

#include <gtest/gtest.h>

namespace vmc::test {
namespace {

// Success and Outcome are separate inputs, so a row can combine a successful job with an exit code
// other than 0. ConsoleLines is what the job printed, CaptureOutput whether the mail may show it.
struct TBodyCase {
    const char* Name;
    std::string Title;
    bool Success;
    int32_t Outcome;
    bool CaptureOutput;
    TStringList ConsoleLines;
    TStringList Expected;
};

// Names the case in test output instead of its bytes.
void PrintTo(const TBodyCase& c, std::ostream* os) {
    *os << c.Name;
}

// The date belongs to the SetLastRun() call in the test: 5 March 2024 has to appear padded as
// 05.03.2024.
const std::string SuccessLine =
    "Die Aufgabe Backup wurde am 05.03.2024 um 14:07:09 gestartet und erfolgreich beendet.";
const std::string FailureLine =
    "Die Aufgabe Backup wurde am 05.03.2024 um 14:07:09 gestartet und nicht erfolgreich beendet.";

class BodyLines : public ::testing::TestWithParam<TBodyCase> {};

TEST_P(BodyLines, FollowTheOutcomeAndTheCapturedOutput) {
    const TBodyCase& c = GetParam();
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Title = c.Title;
    job.Frequency = frDaily;
    job.SetLastRun(EncodeDateTime(2024, 3, 5, 14, 7, 9));
    job.CaptureOutput = c.CaptureOutput;
    // Both mails are switched on so that Success alone picks one; a disabled one would yield no
    // mail at all.
    job.SuccessMail.Enabled = true;
    job.FailureMail.Enabled = true;
    const auto mail = ComposeStatusMail(job, c.Success, c.Outcome, c.ConsoleLines);
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->BodyLines, c.Expected);
}

// SuccessAfterExitCodeOne shows that Success and not the exit code picks the sentence. The console
// section needs both the option and at least one line, and an empty line still gets its "  > ".
// The title "50%s" must come out unchanged, so it may not be used as a format string.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyLines,
    ::testing::Values(
        TBodyCase{"Success", "Backup", true, 0, false, {}, {SuccessLine, ""}},
        TBodyCase{"SuccessAfterExitCodeOne", "Backup", true, 1, false, {}, {SuccessLine, ""}},
        TBodyCase{"TimedOut",
                  "Backup",
                  false,
                  ecTimedOut,
                  false,
                  {},
                  {FailureLine, "Status: Aufgabe nach max. Wartezeit abgebrochen.", ""}},
        TBodyCase{"TimedOutAndEnded",
                  "Backup",
                  false,
                  ecTimedOutEnded,
                  false,
                  {},
                  {FailureLine, "Status: Aufgabe nach max. Wartezeit abgebrochen, Prozess beendet.", ""}},
        TBodyCase{"LaunchFailed",
                  "Backup",
                  false,
                  ecLaunchFailed,
                  false,
                  {},
                  {FailureLine, "Status: Aufgabe konnte nicht gestartet werden.", ""}},
        TBodyCase{"CapturedLines",
                  "Backup",
                  true,
                  0,
                  true,
                  {"a", "", "b"},
                  {SuccessLine, "", "Konsolenausgaben:", "  > a", "  > ", "  > b"}},
        TBodyCase{"CaptureWithoutLines", "Backup", true, 0, true, {}, {SuccessLine, ""}},
        TBodyCase{"LinesWithoutCapture", "Backup", true, 0, false, {"a"}, {SuccessLine, ""}},
        TBodyCase{
            "PlaceholderInTitle",
            "50%s",
            true,
            0,
            false,
            {},
            {"Die Aufgabe 50%s wurde am 05.03.2024 um 14:07:09 gestartet und erfolgreich beendet.", ""}}),
    [](const ::testing::TestParamInfo<TBodyCase>& row) { return row.param.Name; });

struct TSplitCase {
    const char* Name;
    std::string List;
    TStringList Expected;
};

// Names the case in test output instead of its bytes.
void PrintTo(const TSplitCase& c, std::ostream* os) {
    *os << c.Name;
}

class AddressSplit : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(AddressSplit, KeepsEveryPieceAsWritten) {
    EXPECT_EQ(SplitAddresses(GetParam().List), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressSplit,
    ::testing::Values(TSplitCase{"Empty", "", {}}, TSplitCase{"One", "a@x.de", {"a@x.de"}},
                      TSplitCase{"Two", "a@x.de;b@x.de", {"a@x.de", "b@x.de"}},
                      TSplitCase{"DoubleSeparator", "a@x.de;;b@x.de", {"a@x.de", "", "b@x.de"}},
                      TSplitCase{"LeadingSeparator", ";a@x.de", {"", "a@x.de"}},
                      TSplitCase{"TrailingSeparator", "a@x.de;", {"a@x.de"}},
                      TSplitCase{"TwoTrailingSeparators", "a@x.de;;", {"a@x.de", ""}},
                      TSplitCase{"BlanksKept", " a@x.de ; B <b@x.de>", {" a@x.de ", " B <b@x.de>"}}),
    [](const ::testing::TestParamInfo<TSplitCase>& row) { return row.param.Name; });

// Of more than 10,000 lines the first 5,000 and the last 5,000 are kept, with one line between
// them that tells how many were left out.
TEST(StatusMailBody, ALongOutputKeepsItsBeginningAndItsEnd) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.CaptureOutput = true;
    job.SuccessMail.Enabled = true;
    // The largest output shown in full, the smallest that is cut, and one far beyond.
    for (size_t count : {10000u, 10001u, 250000u}) {
        TStringList output;
        // Each line is its own index, so the checks below can tell which lines survived.
        for (size_t i = 0; i < count; ++i)
            output.push_back(std::to_string(i));
        const TStringList body = ComposeStatusMail(job, true, 0, output)->BodyLines;
        const size_t header = 3; // the outcome, a blank line and "Konsolenausgaben:"
        // 10,000 lines give 3 + 10,000 entries. With 10,001 one line is dropped and the notice
        // takes its place, so the total is 3 + 10,001, and it stays there for longer outputs.
        ASSERT_EQ(body.size(), header + std::min<size_t>(count, 10001)) << count;
        EXPECT_EQ(body[header], "  > 0");
        EXPECT_EQ(body.back(), "  > " + std::to_string(count - 1));
        if (count > 10000) {
            // The German noun needs the singular for exactly one line; 250,000 lines leave out
            // 240,000.
            const std::string left = count == 10001 ? "1 Zeile" : std::to_string(count - 10000) + " Zeilen";
            EXPECT_EQ(body[header + 5000],
                      "  ... " + left + " ausgelassen; die Protokolldatei enthält alle Zeilen ...");
            EXPECT_EQ(body[header + 5001], "  > " + std::to_string(count - 5000));
        }
    }
}

class ComposeStatusMailTest : public ::testing::Test {
protected:
    // Only the failure mail is enabled and filled in; the success mail gets just a subject. A
    // value taken from the wrong one of the two therefore shows up at once.
    ComposeStatusMailTest() {
        FJob.Title = "Backup";
        TJobMail& failure = FJob.FailureMail;
        failure.Enabled = true;
        failure.Subject = "Fehlschlag";
        failure.Sender = "cron@x.de";
        failure.Recipient = "a@x.de;b@x.de";
        failure.CCRecipient = "c@x.de";
        failure.Attachments = {"/var/log/backup.log", "bericht.txt"};
        failure.FScreenShotFile = "/data/shot0.png";
        FJob.SuccessMail.Subject = "Erfolg";
    }

    TJobList FList;
    // Has to stay below FList: members are initialised in the order of their declaration, and this
    // one calls Add() on the list.
    TScheduledJob& FJob = *FList.Add();
};

TEST_F(ComposeStatusMailTest, TakesTheFailureMailsSettings) {
    FJob.FailureMail.AttachScreenShot = true;
    const auto mail = ComposeStatusMail(FJob, false, ecTimedOutEnded, {});
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->Subject, "Fehlschlag");
    EXPECT_EQ(mail->Sender, "cron@x.de");
    EXPECT_EQ(mail->Recipients, (TStringList{"a@x.de", "b@x.de"}));
    EXPECT_EQ(mail->CCRecipients, TStringList{"c@x.de"});
    ASSERT_EQ(mail->Attachments.size(), 3U);
    EXPECT_EQ(mail->Attachments[0].Path, "/var/log/backup.log");
    // The name shown to the reader is the last part of the path; a bare file name stays as it is.
    EXPECT_EQ(mail->Attachments[0].ShownName, "backup.log");
    EXPECT_EQ(mail->Attachments[1].ShownName, "bericht.txt");
    EXPECT_EQ(mail->Attachments[2].Path, "/data/shot0.png");
    // The screenshot comes after the job's own files and gets a fixed name in place of the
    // internal "shot0.png".
    EXPECT_EQ(mail->Attachments[2].ShownName, "Screenshot.png");
    EXPECT_EQ(mail->ScreenShotFile, "/data/shot0.png");
}

TEST_F(ComposeStatusMailTest, ScreenshotIsOnlyAttachedWhenAskedForButAlwaysDeleted) {
    const auto mail = ComposeStatusMail(FJob, false, ecTimedOutEnded, {});
    ASSERT_TRUE(mail.has_value());
    ASSERT_EQ(mail->Attachments.size(), 2U);
    // The path is handed on even though the picture is not attached, so that whoever handles the
    // mail can still delete the file.
    EXPECT_EQ(mail->ScreenShotFile, "/data/shot0.png");
}

TEST_F(ComposeStatusMailTest, DisabledMailGivesNothing) {
    EXPECT_FALSE(ComposeStatusMail(FJob, true, 0, {}).has_value());
    FJob.SuccessMail.Enabled = true;
    const auto mail = ComposeStatusMail(FJob, true, 0, {});
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->Subject, "Erfolg");
    // The failure mail's attachments and screenshot must not slip into the success mail.
    EXPECT_TRUE(mail->Attachments.empty());
    EXPECT_TRUE(mail->ScreenShotFile.empty());
}

} // namespace
} // namespace vmc::test
