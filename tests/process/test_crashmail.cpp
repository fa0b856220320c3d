/*
 * Runs the crash report mailer against local mail servers. A test writes report files into a
 * temporary folder, calls SendAll with the reporter's settings, and then looks at what arrived,
 * how the files are named now and what the event log holds. SendAll keeps the event loop turning
 * until no mail is pending, so the checks after it see the finished state.
 */
#include "mail_servers.h"
#include "vmc_crashmail.h"
#include "vmc_outbox.h"
#include "vmc_paths.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vmc;
using namespace vmc::test;

namespace {

class CrashMailTest : public ::testing::Test {
protected:
    // FDir is already built when this body runs and still exists in the destructor's body, so the
    // program file never points into a folder that is gone.
    CrashMailTest() { SetProgramFileForTests(FDir.filePath("velmorCron").toStdString()); }
    ~CrashMailTest() override { SetProgramFileForTests(""); }

    std::string Report(const std::string& name, const std::string& text) {
        const std::string path = FDir.filePath(QString::fromStdString(name)).toStdString();
        WriteFile(path, text);
        return path;
    }
    // The reporter's server is the settings' SMTP server.
    bool SendAll(const TCrashReporterSettings& settings) {
        // FStatusMailer was built on FStorage, so the server goes in there as well as into the
        // settings handed on.
        FStorage.SmtpHost = settings.SmtpServer;
        FMailer.SendPending(FDir.path().toStdString(), settings, "");
        // True at once when nothing was queued, so a true result alone does not prove that a mail
        // went out.
        return QTest::qWaitFor([&] { return FMailer.Pending() == 0; }, 20000);
    }

    // The order matters: the log and the storage must exist before FStatusMailer, and that before
    // FMailer, which refer to them.
    QTemporaryDir FDir;
    TJobStorage FStorage;
    TEventLog FLog{[] { return 1000; }};
    TStatusMailer FStatusMailer{FStorage, FLog};
    TCrashReportMailer FMailer{FStatusMailer, FLog};
};

} // namespace

TEST_F(CrashMailTest, PendingReportsAreMailedAndMarkedSent) {
    ASSERT_EQ(SmtpSink().Error(), "");
    const std::string report = Report("crash-1700000000-42.txt", "velmorCron Absturzbericht\nSignal: 11\n");
    // The ending ".sent" marks a report as done; were it picked up again, two messages would
    // arrive instead of one.
    Report("crash-1600000000-7.txt.sent", "schon versendet\n");
    // The sink may have taken mail before this test, so messages are counted from here. Message
    // numbers start at 1: with 3 before, the new one is number 4.
    const int before = SmtpSink().MessageCount();
    ASSERT_TRUE(
        SendAll({.MailAddr = "admin@example.org", .SmtpServer = SmtpSink().Host(), .AutoSend = true}));

    ASSERT_EQ(SmtpSink().MessageCount(), before + 1);
    const QJsonObject message = SmtpSink().Message(before + 1);
    EXPECT_EQ(message["headers"].toObject()["Subject"].toString(), "[velmorCron] Absturzbericht");
    EXPECT_EQ(message["body_lines"].toArray()[1].toString(), "Signal: 11");
    ASSERT_EQ(message["attachments"].toArray().size(), 1);
    EXPECT_EQ(message["attachments"].toArray()[0].toObject()["name"].toString(), "crash-1700000000-42.txt");
    EXPECT_TRUE(std::filesystem::exists(report + ".sent"));
    EXPECT_TRUE(PendingCrashReports(FDir.path().toStdString()).empty());
}

// A report whose mail the server cannot take now waits in the outbox like every other mail.
TEST_F(CrashMailTest, ReportWaitsInTheOutboxWhenTheServerIsDown) {
    const std::string report = Report("crash-1700000001-43.txt", "Bericht\n");
    TLocalPort refused(false);
    ASSERT_TRUE(SendAll({.MailAddr = "admin@example.org", .SmtpServer = refused.Host(), .AutoSend = true}));
    // Handing the mail to the outbox is enough to mark the report; otherwise the next search would
    // find it pending and queue it a second time.
    EXPECT_TRUE(std::filesystem::exists(report + ".sent"));
    EXPECT_EQ(OutboxFiles(OutboxFolder()).size(), 1U);
    // Read from the end of the log: the announcement, then the error, then the warning as the
    // newest entry.
    EXPECT_EQ(FLog.Entry(FLog.Count() - 1).Kind, lkWarning);
    EXPECT_EQ(FLog.Entry(FLog.Count() - 2).Kind, lkError);
    EXPECT_EQ(FLog.Entry(FLog.Count() - 3).Text, "Absturzbericht wird versendet...");
}

TEST_F(CrashMailTest, NothingIsSentWhileSendingIsOff) {
    const std::string report = Report("crash-1700000001-43.txt", "Bericht\n");

    // The server is reachable in both calls, so only the settings hold the report back: first the
    // switch, then the empty address. Neither call may leave a log entry or rename the file.
    const int entries = FLog.Count();
    ASSERT_TRUE(
        SendAll({.MailAddr = "admin@example.org", .SmtpServer = SmtpSink().Host(), .AutoSend = false}));
    ASSERT_TRUE(SendAll({.MailAddr = "", .SmtpServer = SmtpSink().Host(), .AutoSend = true}));
    EXPECT_EQ(FLog.Count(), entries);
    EXPECT_TRUE(std::filesystem::exists(report));
}
