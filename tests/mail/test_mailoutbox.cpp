// The outbox: a mail the server cannot take now is kept, tried again with growing pauses by the clock,
// given up after a day, and sent at the next start when the program ended first.
#include "case_name.h"
#include "mail_fixture.h"
#include "vmc_outbox.h"

#include <QJsonObject>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

namespace vmc::test {
namespace {

constexpr int64_t MinuteMs = 60'000;

// An outbox file in the layout the program writes: each field its length, a line feed, its bytes and a
// line feed.
std::string OutboxText(const std::vector<std::string>& fields) {
    std::string text = "velmorCron outbox 1\n";
    for (const std::string& field : fields)
        text += std::to_string(field.size()) + "\n" + field + "\n";
    return text;
}

// A whole mail to one recipient with its subject as the one header line and no attachment.
std::string PlantedMail(const std::string& subject, const std::string& recipient) {
    return OutboxText({"1700000000000", subject, "cron@example.org", "1", recipient, "1",
                       "Subject: " + subject, "Text\r\n", "0"});
}

// How much more address space than now reading the file needs, in a child process that may take no more
// than limit beyond what it has: true when the reader stayed within it.
bool LoadsWithin(const std::string& path, size_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::ifstream status("/proc/self/statm");
        size_t pages = 0;
        status >> pages;
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit bound{now + limit, now + limit};
        ::setrlimit(RLIMIT_AS, &bound);
        try {
            LoadFromOutbox(path);
        } catch (const std::bad_alloc&) {
            ::_exit(2);
        } catch (const std::exception&) {
            ::_exit(0); // refused as damaged, as it must be
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
        TEntry(lkInfo, "Die Mail „Sicherung erfolgreich“ aus dem Postausgang wird erneut versendet..."));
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

    EXPECT_EQ(Entries().back(), TEntry(lkError, "Die Mail „Sicherung erfolgreich“ wird nach 24 Stunden ohne "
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

// Entries named like mails that are no files are set aside with an entry each, or, where that is not
// possible, named once as ignored; the mails beside them go out. A named pipe is never opened: that would
// wait for a writer that never comes.
TEST_F(OutboxTest, EntriesThatAreNoFilesAreSetAsideWithAnEntry) {
    std::filesystem::create_directory(OutboxFolder());
    const std::string folder = OutboxFolder() + "/000000000000001-1-0.mail";
    const std::string pipe = OutboxFolder() + "/000000000000002-1-0.mail";
    const std::string blocked = OutboxFolder() + "/000000000000003-1-0.mail";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(blocked.c_str(), 0600), 0);
    WriteFile(blocked + ".defekt", "eine früher beiseitegelegte Mail");
    WriteFile(OutboxFolder() + "/000000000000004-1-0.mail", PlantedMail("Daneben", "admin@example.org"));
    const int before = SmtpSink().MessageCount();

    FMailer.SendLeftovers();
    ASSERT_TRUE(WaitForMails());

    EXPECT_EQ(SmtpSink().MessageCount(), before + 1);
    std::set<std::string> errors;
    for (const TEntry& entry : Entries())
        if (entry.first == lkError)
            errors.insert(entry.second.toStdString());
    const std::string in = "\" im Postausgang ist keine Mail, sondern ";
    EXPECT_EQ(errors,
              (std::set<std::string>{
                  "\"" + folder + in + "ein Ordner, und wurde als \"" + folder + ".defekt\" beiseitegelegt.",
                  "\"" + pipe + in + "eine benannte Pipe (FIFO), und wurde als \"" + pipe +
                      ".defekt\" beiseitegelegt.",
                  "\"" + blocked + in +
                      "eine benannte Pipe (FIFO), und kann nicht beiseitegelegt werden (File exists); "
                      "es wird nicht beachtet."}));
    EXPECT_TRUE(std::filesystem::is_directory(folder + ".defekt"));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe + ".defekt"));
    EXPECT_EQ(ReadFile(blocked + ".defekt"), "eine früher beiseitegelegte Mail");
    EXPECT_TRUE(std::filesystem::is_fifo(blocked));
}

// A mail handed to the outbox just before the start's look into it (a crash report) is not taken for one
// left from before: it goes out once, as the new mail it is.
TEST_F(OutboxTest, NewMailIsNoLeftoverOfItself) {
    const int before = SmtpSink().MessageCount();
    FMailer.SendStatusMail(NewJob(), true, {});
    // The file is there, and the news of it still waits in the event queue.
    while (OutboxFiles(OutboxFolder()).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    FMailer.SendLeftovers();
    ASSERT_TRUE(WaitForMails());
    QTest::qWait(200); // a second attempt would have arrived by now

    EXPECT_EQ(SmtpSink().MessageCount(), before + 1);
    EXPECT_EQ(Entries(), std::vector<TEntry>({{lkInfo, "Status-Mail wird versendet..."}}));
}

// A count of a few bytes must not make the reader reserve room for it: the file is damaged.
TEST_F(OutboxTest, CountBombIsRefusedWithoutTheMemoryItAsksFor) {
    std::filesystem::create_directory(OutboxFolder());
    const std::string bomb = OutboxFolder() + "/000000000000001-1-0.mail";
    WriteFile(bomb, OutboxText({"0", "", "", "100000000"}));
    ASSERT_LT(ReadFile(bomb).size(), 60U);

    EXPECT_TRUE(LoadsWithin(bomb, 50U << 20));
}

struct TPlantedCase : TNamedCase {
    std::string Recipient;
    bool Link;             // the outbox holds a symbolic link to the mail, which lies elsewhere
    const char* ErrorPart; // the entry of the file set aside; nullptr: nothing at all is logged
};

class PlantedFile : public OutboxTest, public ::testing::WithParamInterface<TPlantedCase> {};

// What another program put into the outbox goes out only as a mail the program itself would send.
TEST_P(PlantedFile, IsNotSent) {
    const TPlantedCase& c = GetParam();
    std::filesystem::create_directory(OutboxFolder());
    const std::string name = OutboxFolder() + "/000000000000001-1-0.mail";
    const std::string elsewhere = Path("geheim.mail");
    WriteFile(c.Link ? elsewhere : name, PlantedMail("Untergeschoben", c.Recipient));
    if (c.Link)
        std::filesystem::create_symlink(elsewhere, name);
    const int before = SmtpSink().MessageCount();

    FMailer.SendLeftovers();
    ASSERT_TRUE(WaitForMails());

    EXPECT_EQ(SmtpSink().MessageCount(), before);
    const std::vector<TEntry> entries = Entries();
    if (!c.ErrorPart) {
        EXPECT_TRUE(entries.empty());
        return;
    }
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].first, lkError);
    EXPECT_TRUE(entries[0].second.contains(c.ErrorPart)) << entries[0].second.toStdString();
    EXPECT_TRUE(std::filesystem::exists(name + ".defekt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedFile,
                         ::testing::Values(TPlantedCase{"RecipientWithLineBreak", "a@example.org>\r\nRSET",
                                                        false,
                                                        "Adresse mit Steuerzeichen in der Empfängerliste."},
                                           TPlantedCase{"SymbolicLink", "admin@example.org", true, nullptr}),
                         TCaseName());

// Two senders on one outbox, as two copies of the program at a start: each mail goes out once, and a
// sender that ended while it held a mail (here: a process that is gone) gives it back to the next.
TEST_F(OutboxTest, EveryMailGoesOutOnceBesideAnotherSender) {
    std::filesystem::create_directory(OutboxFolder());
    for (int i = 1; i <= 6; ++i)
        WriteFile(OutboxFolder() + "/00000000000000" + std::to_string(i) + "-1-0.mail",
                  PlantedMail("Mail " + std::to_string(i), "admin@example.org"));
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::filesystem::rename(OutboxFolder() + "/000000000000006-1-0.mail",
                            OutboxFolder() + "/000000000000006-1-0.mail." + std::to_string(gone) +
                                ".sending");
    const int before = SmtpSink().MessageCount();

    TStatusMailer other(FStorage, FLog);
    FMailer.SendLeftovers();
    other.SendLeftovers();
    ASSERT_TRUE(WaitForMails());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.Pending() == 0; }, 30000));

    ASSERT_EQ(SmtpSink().MessageCount(), before + 6);
    QStringList subjects;
    for (int i = 1; i <= 6; ++i)
        subjects << SmtpSink().Message(before + i)["headers"].toObject()["Subject"].toString();
    subjects.sort();
    EXPECT_EQ(subjects, QStringList({"Mail 1", "Mail 2", "Mail 3", "Mail 4", "Mail 5", "Mail 6"}));
    EXPECT_TRUE(std::filesystem::is_empty(OutboxFolder()));
}

} // namespace
} // namespace vmc::test
