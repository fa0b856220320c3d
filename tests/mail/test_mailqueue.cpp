// The mail workers: every mail goes out once, a few at once, and a server that never
// answers holds up neither the caller, nor the mails behind it, nor the end of the program for longer
// than the time-outs.
#include "case_name.h"
#include "mail_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <optional>

namespace vmc::test {
namespace {

TEST_F(MailTest, EveryQueuedMailGoesOutOnce) {
    TScheduledJob& job = NewJob();
    const int messages = SmtpSink().MessageCount();
    int finished = 0;
    QObject::connect(&FMailer, &TStatusMailer::MailFinished, [&](const TMailAttempt&) { ++finished; });

    for (const char* subject : {"eins", "zwei", "drei"}) {
        job.SuccessMail.Subject = subject;
        FMailer.SendStatusMail(job, true, {});
    }
    EXPECT_EQ(FMailer.Pending(), 3);
    ASSERT_TRUE(WaitForMails());

    EXPECT_EQ(finished, 3);
    ASSERT_EQ(SmtpSink().MessageCount(), messages + 3);
    // Sent at once, they may arrive in any order.
    QStringList subjects;
    for (int i = 1; i <= 3; ++i)
        subjects << SmtpSink().Message(messages + i)["headers"].toObject()["Subject"].toString();
    subjects.sort();
    EXPECT_EQ(subjects, QStringList({"drei", "eins", "zwei"}));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return FMailer.Sending() == 1; }));

    // The end of the program gives up on the mail at once and still writes its entries.
    FMailer.Shutdown(std::chrono::milliseconds(0));
    EXPECT_EQ(FMailer.Pending(), 0);
    const std::vector<TEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0], TEntry(lkInfo, "Status-Mail wird versendet..."));
    EXPECT_TRUE(entries[1].second.startsWith("Fehler beim Mailversand (SMTP): "))
        << entries[1].second.toStdString();
    EXPECT_EQ(entries[2], TEntry(lkWarning, "Die Mail „Sicherung erfolgreich“ bleibt im Postausgang und "
                                            "wird beim nächsten Programmstart erneut versendet."));
    EXPECT_FALSE(std::filesystem::exists(Path("shot0.png")));
}

TEST_F(MailTest, TimedOutMailIsLoggedAndHoldsUpNoOtherMail) {
    TLocalPort silent(true);
    const std::string live = FStorage.SmtpHost;
    FStorage.SmtpHost = silent.Host();
    FMailer.SetTimeouts(
        {std::chrono::seconds(1), std::chrono::seconds(4), std::chrono::seconds(4), std::chrono::seconds(8)});
    TScheduledJob& job = NewJob();
    const int messages = SmtpSink().MessageCount();

    FMailer.SendStatusMail(job, true, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return FMailer.Sending() == 1; }));
    FStorage.SmtpHost = live;
    FMailer.SendStatusMail(job, true, {});
    // The second mail is through while the first still waits for the silent server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FMailer.Pending() == 1; }, 3500));
    EXPECT_EQ(SmtpSink().MessageCount(), messages + 1);
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0], TEntry(lkInfo, "Status-Mail wird versendet..."));
    EXPECT_EQ(entries[1], TEntry(lkInfo, "Status-Mail wird versendet..."));
    EXPECT_EQ(entries[2].first, lkError);
    EXPECT_TRUE(entries[2].second.contains(QRegularExpression("time(d )?out")))
        << entries[2].second.toStdString();
    EXPECT_EQ(entries[3].first, lkWarning);
    EXPECT_EQ(SmtpSink().MessageCount(), messages + 1);
}

// A server that takes the mail and never answers the farewell: the mail counts as sent, and neither the
// worker nor the end of the program waits for the answer.
struct TSilentFarewell : TNamedCase {
    std::chrono::seconds QuitLimit;
    std::optional<std::chrono::milliseconds> Grace; // the end of the program comes after the mail arrived
};

class SilentFarewell : public MailTest, public ::testing::WithParamInterface<TSilentFarewell> {};

TEST_P(SilentFarewell, HoldsUpNothing) {
    const TSilentFarewell& c = GetParam();
    TSmtpSink sink({"--silent-quit"});
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    TMailTimeouts timeouts;
    timeouts.Quit = c.QuitLimit;
    FMailer.SetTimeouts(timeouts);
    QElapsedTimer clock;
    clock.start();

    FMailer.SendStatusMail(NewJob(), true, {});
    if (c.Grace) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sink.MessageCount() == 1; }, 30000));
        FMailer.Shutdown(*c.Grace);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return FMailer.Pending() == 0; }, 15000));

    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(sink.MessageCount(), 1);
    EXPECT_EQ(Entries(), std::vector<TEntry>({{lkInfo, "Status-Mail wird versendet..."}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentFarewell,
    ::testing::Values(TSilentFarewell{"ShortLimitOfItsOwn", TMailTimeouts().Quit, std::nullopt},
                      TSilentFarewell{"CutByTheEndOfTheProgram", std::chrono::seconds(60),
                                      std::chrono::milliseconds(1000)}),
    TCaseName());

// The connect time-out is for the network connection alone; the greeting gets the response time-out.
TEST_F(MailTest, SlowGreetingAfterTheConnectTimeOutStillGetsTheMailThrough) {
    TSmtpSink sink({"--greeting-delay", "2"});
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    TMailTimeouts timeouts;
    timeouts.Connect = std::chrono::seconds(1);
    FMailer.SetTimeouts(timeouts);

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    EXPECT_EQ(Entries(), std::vector<TEntry>({{lkInfo, "Status-Mail wird versendet..."}}));
    EXPECT_EQ(sink.MessageCount(), 1);
}

} // namespace
} // namespace vmc::test
