// The mail passwords in the desktop's Secret Service: a real gnome-keyring on a session bus of the test's
// own, the job file where no service answers, an old job file moved over, and the mails sent with what
// the keyring holds.
#include "case_name.h"
#include "mail_fixture.h"
#include "private_keyring.h"
#include "vmc_jobfile.h"
#include "vmc_outbox.h"
#include "vmc_passwordkeeper.h"
#include "vmc_scheduler.h"
#include "vmc_scramble.h"

#include <QTest>

#include <memory>
#include <optional>

namespace vmc::test {
namespace {

constexpr const char* User = "cron@example.org";
constexpr const char* SmtpSecret = "Geheim-123";
constexpr const char* Pop3Secret = "Pop-Pässwort";
constexpr int KeyringWaitMs = 20000;

class MailPasswords : public MailTest {
protected:
    // The storage logs in with both passwords, scrambled as older versions keep them.
    void UseScrambledPasswords(TJobStorage& storage) {
        storage.SmtpAuth = true;
        storage.SmtpUser = User;
        storage.SmtpPassword = ScrambleToHex(SmtpSecret);
        storage.Pop3User = "probe";
        storage.Pop3Password = ScrambleToHex(Pop3Secret);
    }

    // Whether the keeper moved the passwords; nothing when it gave no answer in time.
    std::optional<bool> Keep(const std::string& formerRef = {}) {
        std::optional<bool> moved;
        TPasswordKeeper keeper;
        QObject::connect(&keeper, &TPasswordKeeper::LogEntry, &FLog, &TEventLog::WriteLog);
        QObject::connect(&keeper, &TPasswordKeeper::KeepDone, [&](bool done) { moved = done; });
        keeper.Keep(FStorage, formerRef);
        return QTest::qWaitFor([&] { return moved.has_value(); }, KeyringWaitMs) ? moved : std::nullopt;
    }

    bool LogHoldsASecret() const {
        const std::string log = ReadFile(FLog.FileName());
        return log.find(SmtpSecret) != std::string::npos || log.find("Pop-P") != std::string::npos;
    }
};

void ExpectNoPasswordIn(const std::string& document) {
    for (const std::string& part :
         {std::string("<SmtpPassword>"), std::string("<Pop3Password>"), ScrambleToHex(SmtpSecret),
          ScrambleToHex(Pop3Secret), std::string(SmtpSecret)})
        EXPECT_EQ(document.find(part), std::string::npos) << part;
}

TEST_F(MailPasswords, KeyringHoldsThePasswordsAndTheMailLogsInWithThem) {
    TPrivateBus bus(true);
    ASSERT_EQ(bus.Error(), "");
    TSmtpSink sink({"--login", QString(User) + ":" + SmtpSecret});
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    UseScrambledPasswords(FStorage);

    ASSERT_EQ(Keep(), std::optional<bool>(true));
    ASSERT_FALSE(FStorage.PasswordRef.empty());
    EXPECT_EQ(FStorage.SmtpPassword, "");
    EXPECT_EQ(FStorage.Pop3Password, "");
    const std::string document = WriteJobDocument(FStorage);
    ExpectNoPasswordIn(document);
    EXPECT_NE(document.find("<PasswordRef>" + FStorage.PasswordRef + "</PasswordRef>"), std::string::npos);
    EXPECT_EQ(TSecretStore().Lookup(FStorage.PasswordRef, TSecretAccount::Pop3), Pop3Secret);

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());
    EXPECT_EQ(sink.MessageCount(), 1);
    EXPECT_EQ(sink.AuthLog(), "PLAIN cron@example.org plain ok\n");
    EXPECT_FALSE(LogHoldsASecret());
}

// A file written before the keyring was used keeps working, and the next save holds only the reference.
TEST_F(MailPasswords, OldJobFileMovesIntoTheKeyringAndIsSavedWithoutThem) {
    TPrivateBus bus(true);
    ASSERT_EQ(bus.Error(), "");
    ASSERT_EQ(Pop3Server().Error(), "");
    const std::string file = Path("velmorCron.xml");
    {
        TJobStorage old;
        UseScrambledPasswords(old);
        old.Pop3Password = ScrambleToHex(TPop3Server::Password);
        old.SaveToFile(file);
    }
    FStorage.SetFileName(file);
    FStorage.Load();
    {
        TScheduler scheduler(FStorage);
        scheduler.KeepPasswords();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFile(file).find("<PasswordRef>") != std::string::npos; },
                                    KeyringWaitMs));
        scheduler.FinishSaves();
    }
    ExpectNoPasswordIn(ReadFile(file));
    EXPECT_EQ(ReadFile(file).find(ScrambleToHex(TPop3Server::Password)), std::string::npos);

    // read back as at the next start: the POP3 log-in gets the password from the keyring
    FStorage.LoadFromFile(file);
    FStorage.SmtpHost = SmtpSink().Host();
    FStorage.SmtpAuth = false;
    FStorage.PopBeforeSmtp = true;
    FStorage.Pop3Host = Pop3Server().Host();
    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());
    for (const TEntry& entry : Entries())
        EXPECT_NE(entry.first, lkError) << entry.second.toStdString();
    EXPECT_NE(Pop3Server().Log().find("probe"), std::string::npos);
    EXPECT_FALSE(LogHoldsASecret());
}

struct TNoKeyringCase : TNamedCase {
    bool Bus;
    bool Keyring;
    bool Locked;
    const char* Warning; // "" for none
};

class PasswordsWithoutKeyring : public MailPasswords, public ::testing::WithParamInterface<TNoKeyringCase> {};

// Where no service answers, or it would have to ask the user, the passwords stay in the job file, which
// is written as before; nobody waits for a prompt.
TEST_P(PasswordsWithoutKeyring, StayScrambledInTheJobFile) {
    const TNoKeyringCase& c = GetParam();
    std::optional<TNoBus> noBus;
    std::unique_ptr<TPrivateBus> bus;
    if (c.Bus) {
        bus = std::make_unique<TPrivateBus>(c.Keyring);
        ASSERT_EQ(bus->Error(), "");
        if (c.Locked) {
            ASSERT_TRUE(bus->LockKeyring());
        }
    } else {
        noBus.emplace();
    }
    UseScrambledPasswords(FStorage);
    const std::string before = WriteJobDocument(FStorage);

    ASSERT_EQ(Keep(), std::optional<bool>(false));
    EXPECT_EQ(FStorage.PasswordRef, "");
    EXPECT_EQ(WriteJobDocument(FStorage), before);
    std::vector<TEntry> expected;
    if (*c.Warning)
        expected.emplace_back(lkWarning, QString::fromUtf8(c.Warning));
    EXPECT_EQ(Entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordsWithoutKeyring,
    ::testing::Values(TNoKeyringCase{"NoSessionBus", false, false, false, ""},
                      TNoKeyringCase{"NoSecretService", true, false, false, ""},
                      TNoKeyringCase{"LockedKeyring", true, true, true,
                                     "Die Mail-Passwörter bleiben verschleiert in der Aufgabendatei: der "
                                     "Schlüsselbund ist gesperrt"}),
    TCaseName());

struct TLostKeyringCase : TNamedCase {
    bool Bus;
    const char* Reason;
};

class PasswordFromLostKeyring : public MailPasswords,
                                public ::testing::WithParamInterface<TLostKeyringCase> {};

// A job file whose keyring is not there (another computer, a session without it): the mail waits in the
// outbox with the reason, and no password is guessed.
TEST_P(PasswordFromLostKeyring, KeepsTheMailAndSaysWhy) {
    const TLostKeyringCase& c = GetParam();
    std::optional<TNoBus> noBus;
    std::unique_ptr<TPrivateBus> bus;
    if (c.Bus) {
        bus = std::make_unique<TPrivateBus>(true);
        ASSERT_EQ(bus->Error(), "");
    } else {
        noBus.emplace();
    }
    FStorage.SmtpAuth = true;
    FStorage.SmtpUser = User;
    FStorage.PasswordRef = "0f6a1c2e-unbekannt";

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());
    const std::vector<TEntry> entries = Entries();
    ASSERT_GE(entries.size(), 2U);
    EXPECT_EQ(entries[1],
              TEntry(lkError, "Fehler beim Mailversand (SMTP): Das SMTP-Passwort kann nicht aus dem "
                              "Schlüsselbund (Secret Service) gelesen werden: " +
                                  QString::fromUtf8(c.Reason)));
    EXPECT_EQ(OutboxFiles(OutboxFolder()).size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordFromLostKeyring,
    ::testing::Values(TLostKeyringCase{"EntryMissing", true, "der Schlüsselbund kennt den Eintrag nicht"},
                      TLostKeyringCase{"NoSessionBus", false, "keine Sitzung (D-Bus) erreichbar"}),
    TCaseName());

} // namespace
} // namespace vmc::test
