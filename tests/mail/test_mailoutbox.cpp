// The outbox: a mail the server cannot take now is kept, tried again with growing pauses by the clock,
// given up after a day, and sent at the next start when the program ended first.
#include "mail_fixture.h"
#include "vmc_outbox.h"

#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>

namespace vmc::test {
namespace {

constexpr int64_t MinuteMs = 60'000;

mode_t Mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class OutboxTest : public MailTest {
protected:
    // A port where no server listens now; a server may be started on it later.
    int DownPort() {
        TLocalPort port(false);
        return port.Port();
    }
    void SendOne() {
        FMailer.SendStatusMail(NewJob(), true, {});
        ASSERT_TRUE(WaitForMails());
    }
    void RetryAt(int64_t minutesAfterQueued) {
        FClock.Set(FromMSecs(ToMSecs(FQueued) + minutesAfterQueued * MinuteMs));
        FMailer.RetryDue();
    }

    TDateTime FQueued = Now();
};

TEST_F(OutboxTest, KeepsTheMailWhileTheServerIsDownAndSendsItOnceItIsUp) {
    const int port = DownPort();
    FStorage.SmtpHost = "127.0.0.1:" + std::to_string(port);
    SendOne();

    const std::vector<std::string> kept = OutboxFiles(OutboxFolder());
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(Mode(OutboxFolder()), 0700U);
    EXPECT_EQ(Mode(kept[0]), 0600U);
    RetryAt(0);
    EXPECT_EQ(FMailer.Pending(), 0);

    TSmtpSink up({"--port", QString::number(port)});
    ASSERT_EQ(up.Error(), "");
    RetryAt(1);
    EXPECT_EQ(FMailer.Pending(), 1);
    ASSERT_TRUE(WaitForMails());

    ASSERT_EQ(up.MessageCount(), 1);
    EXPECT_EQ(up.Message(1)["headers"].toObject()["Subject"].toString(), "Sicherung erfolgreich");
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
    EXPECT_EQ(
        Entries().back(),
        TEntry(lkInfo, "Die Mail \"Sicherung erfolgreich\" aus dem Postausgang wird erneut versendet..."));
}

// Pauses of 1, 5, 15 and 60 minutes, then every hour; the attempt that would come after a day is not made.
TEST_F(OutboxTest, TriesAgainWithGrowingPausesAndGivesUpAfterADay) {
    TLocalPort down(false);
    FStorage.SmtpHost = down.Host();
    SendOne();

    std::vector<int64_t> due = {1, 6, 21, 81};
    for (int64_t minute = 141; minute <= 24 * 60; minute += 60)
        due.push_back(minute);
    for (int64_t minute : due) {
        SCOPED_TRACE(minute);
        FClock.Set(FromMSecs(ToMSecs(FQueued) + minute * MinuteMs - 1));
        FMailer.RetryDue();
        EXPECT_EQ(FMailer.Pending(), 0);
        RetryAt(minute);
        EXPECT_EQ(FMailer.Pending(), 1);
        ASSERT_TRUE(WaitForMails());
    }

    EXPECT_EQ(Entries().back(),
              TEntry(lkError, "Die Mail \"Sicherung erfolgreich\" wird nach 24 Stunden ohne "
                              "Erfolg aufgegeben und aus dem Postausgang gelöscht."));
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
    RetryAt(48 * 60);
    EXPECT_EQ(FMailer.Pending(), 0);
}

TEST_F(OutboxTest, WhatTheEndOfTheProgramLeftGoesOutAtTheNextStart) {
    TLocalPort down(false);
    FStorage.SmtpHost = down.Host();
    SendOne();
    FMailer.Shutdown(std::chrono::milliseconds(0));
    ASSERT_EQ(OutboxFiles(OutboxFolder()).size(), 1U);

    FStorage.SmtpHost = SmtpSink().Host();
    const int before = SmtpSink().MessageCount();
    TStatusMailer next(FStorage, FLog);
    next.SendLeftovers();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.Pending() == 0; }, 30000));

    ASSERT_EQ(SmtpSink().MessageCount(), before + 1);
    EXPECT_EQ(SmtpSink().Message(before + 1)["headers"].toObject()["Subject"].toString(),
              "Sicherung erfolgreich");
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
}

// A file that cannot be a mail is set aside once, not tried at every start.
TEST_F(OutboxTest, DamagedFileIsSetAsideWithAnEntry) {
    std::filesystem::create_directory(OutboxFolder());
    const std::string damaged = OutboxFolder() + "/000000000000001-1-0.mail";
    WriteFile(damaged, "velmorCron outbox 1\n99\nzu kurz\n");

    FMailer.SendLeftovers();
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].first, lkError);
    EXPECT_TRUE(entries[0].second.contains("kann nicht gelesen werden")) << entries[0].second.toStdString();
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
    EXPECT_TRUE(std::filesystem::exists(damaged + ".defekt"));
}

} // namespace
} // namespace vmc::test
