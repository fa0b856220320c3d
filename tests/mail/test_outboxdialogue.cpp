// The mails waiting in the outbox go to the server in one dialogue: one connection for all of them, each
// with its own answer, so that a mail the server refuses costs none of the others, and an end of the
// program in the middle keeps what the server has not taken yet for the next start.
#include "case_name.h"
#include "mail_fixture.h"
#include "vmc_outbox.h"
#include "vmc_scramble.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

namespace vmc::test {
namespace {

// Subjects "Mail 01", "Mail 02", ... in the order the mails were queued.
std::string Subject(int number) {
    return QStringLiteral("Mail %1").arg(number, 2, 10, QLatin1Char('0')).toStdString();
}

std::string RetryText(const std::string& subject) {
    return "Die Mail „" + subject + "“ aus dem Postausgang wird erneut versendet...";
}

std::string StaysText(const std::string& subject) {
    return "Die Mail „" + subject +
           "“ bleibt im Postausgang und wird beim nächsten Programmstart erneut "
           "versendet.";
}

QStringList Subjects(const TSmtpSink& sink) {
    QStringList subjects;
    for (int number = 1; number <= sink.MessageCount(); ++number)
        subjects << sink.Message(number)["headers"].toObject()["Subject"].toString();
    return subjects;
}

QStringList Numbered(int first, int last) {
    QStringList subjects;
    for (int number = first; number <= last; ++number)
        subjects << QString::fromStdString(Subject(number));
    return subjects;
}

class OutboxDialogueTest : public MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        ASSERT_EQ(FSink.Error(), "");
        FStorage.SmtpHost = FSink.Host();
    }
    // Mails left in the outbox by an earlier run, oldest first; change makes a mail different by its
    // number.
    void Leave(int count, const std::function<void(int, TStatusMail&)>& change = {}) {
        for (int number = 1; number <= count; ++number) {
            TStatusMail mail;
            mail.Sender = "backup@example.org";
            mail.Recipients = {"admin@example.org"};
            mail.Subject = Subject(number);
            if (change)
                change(number, mail);
            mail.BodyLines = {"Die Aufgabe lief."};
            StoreInOutbox(OutboxFolder(), {Now(), mail.Subject, BuildOutgoingMail(mail, {}, Now())});
        }
    }
    int EntryCount(TLogKind kind, const std::string& text) const {
        const std::vector<TEntry> entries = Entries();
        return static_cast<int>(
            std::count(entries.begin(), entries.end(), TEntry(kind, QString::fromStdString(text))));
    }
    int Errors() const {
        const std::vector<TEntry> entries = Entries();
        return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                              [](const TEntry& entry) { return entry.first == lkError; }));
    }

    // A server of the test's own, whose connections and messages are this test's alone.
    TSmtpSink FSink;
};

TEST_F(OutboxDialogueTest, BacklogGoesOutInOneConnectionAfterOnePop3LogIn) {
    constexpr int MailCount = 30;
    ASSERT_EQ(Pop3Server().Error(), "");
    FStorage.PopBeforeSmtp = true;
    FStorage.Pop3Host = Pop3Server().Host();
    FStorage.Pop3User = TPop3Server::User;
    FStorage.Pop3Password = ScrambleToHex(TPop3Server::Password);
    Leave(MailCount);

    FMailer.SendLeftovers();
    ASSERT_TRUE(WaitForMails());

    EXPECT_EQ(FSink.Connections(), 1);
    EXPECT_EQ(Subjects(FSink), Numbered(1, MailCount));
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(EntryCount(lkInfo, "POP3 before SMTP..."), 1);
    for (int number = 1; number <= MailCount; ++number)
        EXPECT_EQ(EntryCount(lkInfo, RetryText(Subject(number))), 1) << Subject(number);
}

// The first mail finds no server; the others are not tried in vain, and wait for their next attempt.
TEST_F(OutboxDialogueTest, UnreachableServerCostsTheBacklogOneAttempt) {
    constexpr int MailCount = 5;
    TLocalPort refusing(false);
    FStorage.SmtpHost = refusing.Host();
    Leave(MailCount);

    FMailer.SendLeftovers();
    ASSERT_TRUE(WaitForMails());

    EXPECT_EQ(Errors(), 1);
    const std::vector<TEntry> entries = Entries();
    for (int number = 1; number <= MailCount; ++number) {
        EXPECT_EQ(EntryCount(lkInfo, RetryText(Subject(number))), number == 1 ? 1 : 0) << number;
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [&](const TEntry& entry) {
                                    return entry.first == lkWarning &&
                                           entry.second.startsWith(QString::fromStdString(
                                               "Die Mail „" + Subject(number) +
                                               "“ bleibt im Postausgang; nächster Versuch am "));
                                }),
                  1)
            << number;
    }
    EXPECT_EQ(OutboxFiles(OutboxFolder()).size(), static_cast<size_t>(MailCount));
}

struct TRefusalCase : TNamedCase {
    // Of the third mail: the sink refuses "refuse..." as a recipient, and a mail to "data-refused..."
    // after its data.
    std::string Recipient;
    std::string Error; // the start of its error entry
    bool Stays;        // in the outbox, waiting for changed settings
    // curl closes the connection after a transaction refused before the data; after a refusal of the
    // data the server has closed the transaction itself, and the connection goes on.
    int Connections;
};

class RefusedAmongOthers : public OutboxDialogueTest, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(RefusedAmongOthers, CostsNoneOfTheOthers) {
    const TRefusalCase& c = GetParam();
    constexpr int MailCount = 5;
    constexpr int Refused = 3;
    Leave(MailCount, [&](int number, TStatusMail& mail) {
        if (number == Refused)
            mail.Recipients = {c.Recipient};
    });

    FMailer.SendLeftovers();
    ASSERT_TRUE(WaitForMails());

    QStringList delivered = Numbered(1, MailCount);
    delivered.removeAt(Refused - 1);
    EXPECT_EQ(Subjects(FSink), delivered);
    EXPECT_EQ(FSink.Connections(), c.Connections);
    const std::vector<TEntry> entries = Entries();
    ASSERT_EQ(Errors(), 1);
    const TEntry error = *std::find_if(entries.begin(), entries.end(),
                                       [](const TEntry& entry) { return entry.first == lkError; });
    EXPECT_TRUE(error.second.startsWith(QString::fromStdString("Fehler beim Mailversand (SMTP): " + c.Error)))
        << error.second.toStdString();
    EXPECT_EQ(OutboxFiles(OutboxFolder()).size(), c.Stays ? 1U : 0U);
    EXPECT_EQ(
        EntryCount(lkWarning, "Die Mail „" + Subject(Refused) +
                                  "“ bleibt im Postausgang und wird erneut versendet, sobald die "
                                  "Mail-Einstellungen geändert sind oder eine Testmail versendet wurde."),
        c.Stays ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedAmongOthers,
                         ::testing::Values(TRefusalCase{"RecipientWaitsForTheSettings", "refuse@example.org",
                                                        "Der Server hat die Empfängeradresse abgelehnt", true,
                                                        2},
                                           TRefusalCase{"MailIsNotTriedAgain", "data-refused@example.org",
                                                        "Der Server hat die Mail abgelehnt", false, 1}),
                         TCaseName());

// The server takes three mails and never answers the fourth: the end of the program aborts the dialogue
// at once; the three count as sent, the fourth and those behind it stay and go out at the next start,
// none twice.
TEST_F(OutboxDialogueTest, AbortInTheMiddleKeepsWhatTheServerHasNotTaken) {
    constexpr int MailCount = 8;
    constexpr int Taken = 3;
    TSmtpSink stalling({"--stall-after", QString::number(Taken)});
    ASSERT_EQ(stalling.Error(), "");
    FStorage.SmtpHost = stalling.Host();
    Leave(MailCount);

    FMailer.SendLeftovers();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return stalling.MessageCount() == Taken && FMailer.Pending() == MailCount - Taken; }, 30000));
    QElapsedTimer clock;
    clock.start();
    FMailer.Shutdown(std::chrono::milliseconds(0));
    EXPECT_LT(clock.elapsed(), 5000);

    EXPECT_EQ(stalling.Connections(), 1);
    EXPECT_EQ(Subjects(stalling), Numbered(1, Taken));
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(EntryCount(lkError, std::string("Fehler beim Mailversand (SMTP): ") + MailAbortText), 1);
    for (int number = 1; number <= MailCount; ++number) {
        EXPECT_EQ(EntryCount(lkInfo, RetryText(Subject(number))), number <= Taken + 1 ? 1 : 0) << number;
        EXPECT_EQ(EntryCount(lkWarning, StaysText(Subject(number))), number <= Taken ? 0 : 1) << number;
    }
    ASSERT_EQ(OutboxFiles(OutboxFolder()).size(), static_cast<size_t>(MailCount - Taken));

    FStorage.SmtpHost = FSink.Host();
    TStatusMailer next(FStorage, FLog);
    next.SendLeftovers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.Pending() == 0; }, 30000));
    EXPECT_EQ(Subjects(FSink), Numbered(Taken + 1, MailCount));
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
}

} // namespace
} // namespace vmc::test
