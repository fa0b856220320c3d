// The mail worker: mails go out in the order they were queued, and a server that never answers holds up
// neither the caller nor the end of the program for longer than the time-outs.
#include "mail_fixture.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace vmc::test {
namespace {

TEST_F(MailTest, MailsGoOutInTheOrderTheyWereQueued) {
    TScheduledJob& job = NewJob();
    const int messages = SmtpSink().MessageCount();
    int finished = 0;
    QObject::connect(&FMailer, &TStatusMailer::MailFinished, [&] { ++finished; });

    for (const char* subject : {"eins", "zwei", "drei"}) {
        job.SuccessMail.Subject = subject;
        FMailer.SendStatusMail(job, true, {});
    }
    EXPECT_EQ(FMailer.Pending(), 3);
    ASSERT_TRUE(WaitForMails());

    EXPECT_EQ(finished, 3);
    ASSERT_EQ(SmtpSink().MessageCount(), messages + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SmtpSink().Message(messages + 1 + i)["headers"].toObject()["Subject"].toString(),
                  QStringList({"eins", "zwei", "drei"})[i]);
    EXPECT_EQ(Entries(), std::vector<TEntry>(3, {lkInfo, "Status-Mail wird versendet..."}));
}

TEST_F(MailTest, SilentServerDoesNotHoldUpTheCaller) {
    TLocalPort silent(true);
    FStorage.SmtpHost = silent.Host();
    TScheduledJob& job = NewJob();
    job.SuccessMail.FScreenShotFile = Path("shot0.png");
    WriteFile(job.SuccessMail.FScreenShotFile, "picture");

    FMailer.SendStatusMail(job, true, {});
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked; }));
    EXPECT_EQ(FMailer.Pending(), 1);

    // The end of the program gives up on the mail at once and still writes its entries.
    FMailer.Shutdown(std::chrono::milliseconds(0));
    EXPECT_EQ(FMailer.Pending(), 0);
    const std::vector<TEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0], TEntry(lkInfo, "Status-Mail wird versendet..."));
    EXPECT_TRUE(entries[1].second.startsWith("Fehler beim Mailversand (SMTP): "))
        << entries[1].second.toStdString();
    EXPECT_FALSE(std::filesystem::exists(Path("shot0.png")));
}

TEST_F(MailTest, TimedOutMailIsLoggedAndTheNextOneStillGoesOut) {
    TLocalPort silent(true);
    const std::string live = FStorage.SmtpHost;
    FStorage.SmtpHost = silent.Host();
    FMailer.SetTimeouts(
        {std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::seconds(2)});
    TScheduledJob& job = NewJob();
    const int messages = SmtpSink().MessageCount();

    FMailer.SendStatusMail(job, true, {});
    FStorage.SmtpHost = live;
    FMailer.SendStatusMail(job, true, {});
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0], TEntry(lkInfo, "Status-Mail wird versendet..."));
    EXPECT_EQ(entries[1].first, lkError);
    EXPECT_TRUE(entries[1].second.contains(QRegularExpression("time(d )?out")))
        << entries[1].second.toStdString();
    EXPECT_EQ(entries[2], TEntry(lkInfo, "Status-Mail wird versendet..."));
    EXPECT_EQ(SmtpSink().MessageCount(), messages + 1);
}

} // namespace
} // namespace vmc::test
