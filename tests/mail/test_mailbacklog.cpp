// Mails that cannot be delivered do not pile up: against a server that takes the connection and never
// answers, four attempts run at once, only those mails are in memory, and the others wait as files in
// the outbox. Once a working server is there, each goes out exactly once, the oldest first.
#include "mail_fixture.h"
#include "vmc_outbox.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

namespace vmc::test {
namespace {

constexpr int AtOnce = 4;
constexpr int64_t MinuteMs = 60'000;

// Subjects "Mail 01", "Mail 02", ... sort by the order the mails were queued in.
QString Subject(int number) {
    return QStringLiteral("Mail %1").arg(number, 2, 10, QLatin1Char('0'));
}

QStringList Subjects(const TSmtpSink& sink, int first, int last) {
    QStringList subjects;
    for (int number = first; number <= last; ++number)
        subjects << sink.Message(number)["headers"].toObject()["Subject"].toString();
    return subjects;
}

// How many older mails at most arrived after a mail: with the oldest taken first and a few sent at
// once, a mail can overtake only those sent beside it.
qsizetype MostOvertaken(const QStringList& arrived) {
    qsizetype most = 0;
    for (qsizetype i = 0; i < arrived.size(); ++i)
        most = std::max(most, std::count_if(arrived.begin() + i + 1, arrived.end(),
                                            [&](const QString& later) { return later < arrived[i]; }));
    return most;
}

class BacklogTest : public MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        ASSERT_EQ(FSilent.Error(), "");
        FStorage.SmtpHost = FSilent.Host();
    }
    void Queue(int count) {
        TScheduledJob& job = NewJob();
        for (int number = 1; number <= count; ++number) {
            job.SuccessMail.Subject = Subject(number).toStdString();
            FMailer.SendStatusMail(job, true, {});
        }
    }
    // Four attempts hang at the silent server, and every other mail is a file in the outbox only; the four
    // have taken theirs for the time of their attempt.
    void ExpectBacklog(int count) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return FSilent.Connections() == AtOnce && FMailer.InMemory() == AtOnce &&
                       OutboxFiles(OutboxFolder()).size() == static_cast<size_t>(count - AtOnce);
            },
            10000))
            << FSilent.Connections() << " connections, " << FMailer.InMemory() << " mails in memory";
        EXPECT_EQ(FMailer.Sending(), AtOnce);
        EXPECT_EQ(FMailer.Pending(), count);
    }

    // Takes the connection and never sends its greeting.
    TSmtpSink FSilent{{"--greeting-delay", "3600"}};
};

TEST_F(BacklogTest, AWorkingServerGetsEveryWaitingMailOnceOldestFirst) {
    constexpr int Count = 24;
    TMailTimeouts timeouts;
    timeouts.Response = std::chrono::seconds(5);
    FMailer.SetTimeouts(timeouts);
    const int before = SmtpSink().MessageCount();
    Queue(Count);
    ExpectBacklog(Count);

    // The mails that waited go to the new server as soon as the silent one has had its time; the four
    // tried there wait for their next attempt.
    FStorage.SmtpHost = SmtpSink().Host();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FMailer.Pending() == 0; }, 30000));
    ASSERT_EQ(SmtpSink().MessageCount(), before + Count - AtOnce);
    FClock.Set(FromMSecs(ToMSecs(Now()) + MinuteMs));
    FMailer.RetryDue();
    ASSERT_TRUE(WaitForMails());

    ASSERT_EQ(SmtpSink().MessageCount(), before + Count);
    const QStringList waited = Subjects(SmtpSink(), before + 1, before + Count - AtOnce);
    const QStringList retried = Subjects(SmtpSink(), before + Count - AtOnce + 1, before + Count);
    QStringList all = waited + retried;
    all.sort();
    for (int number = 1; number <= Count; ++number)
        EXPECT_EQ(all[number - 1], Subject(number));
    EXPECT_LT(MostOvertaken(waited), AtOnce) << waited.join(", ").toStdString();
    EXPECT_LT(MostOvertaken(retried), AtOnce) << retried.join(", ").toStdString();
    EXPECT_TRUE(
        std::all_of(retried.begin(), retried.end(), [](const QString& s) { return s <= Subject(AtOnce); }));
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
    EXPECT_EQ(FMailer.InMemory(), 0);
}

// The end gives up the four attempts at once; they and the mails that never had their turn stay in the
// outbox, each with one entry saying so, and go out at the next start.
TEST_F(BacklogTest, EndLeavesTheWaitingMailsForTheNextStart) {
    constexpr int Count = 10;
    Queue(Count);
    ExpectBacklog(Count);

    int kept = 0;
    QObject::connect(&FMailer, &TStatusMailer::MailFinished,
                     [&](const TMailAttempt& attempt) { kept += attempt.Outcome == TMailOutcome::Kept; });
    QElapsedTimer clock;
    clock.start();
    FMailer.Shutdown(std::chrono::milliseconds(0));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(FMailer.Pending(), 0);
    EXPECT_EQ(kept, Count);
    const std::vector<TEntry> entries = Entries();
    for (int number = 1; number <= Count; ++number)
        EXPECT_EQ(std::count(entries.begin(), entries.end(),
                             TEntry(lkWarning, "Die Mail „" + Subject(number) +
                                                   "“ bleibt im Postausgang und wird beim nächsten "
                                                   "Programmstart erneut versendet.")),
                  1)
            << Subject(number).toStdString();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), TEntry(lkInfo, "Status-Mail wird versendet...")),
              AtOnce);
    ASSERT_EQ(OutboxFiles(OutboxFolder()).size(), static_cast<size_t>(Count));

    FStorage.SmtpHost = SmtpSink().Host();
    const int before = SmtpSink().MessageCount();
    TStatusMailer next(FStorage, FLog);
    next.SendLeftovers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.Pending() == 0; }, 30000));

    ASSERT_EQ(SmtpSink().MessageCount(), before + Count);
    QStringList arrived = Subjects(SmtpSink(), before + 1, before + Count);
    EXPECT_LT(MostOvertaken(arrived), AtOnce) << arrived.join(", ").toStdString();
    arrived.sort();
    for (int number = 1; number <= Count; ++number)
        EXPECT_EQ(arrived[number - 1], Subject(number));
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
}

} // namespace
} // namespace vmc::test
