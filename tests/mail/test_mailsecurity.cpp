// Log-in and encryption against real servers on loopback whose certificates come from an authority made
// for the test: what gets through, the entry of each fault, and where a password may travel.
#include "case_name.h"
#include "mail_fixture.h"
#include "vmc_outbox.h"
#include "vmc_scramble.h"

#include <QCryptographicHash>
#include <QTest>

#include <filesystem>

namespace vmc::test {
namespace {

constexpr const char* User = "cron@example.org";
constexpr const char* Password = "Geheim-123";

// One row of the table below. The rows are filled by position, the case name going to the
// TNamedCase base first, so a field that is added or moved shifts every row.
struct TSecurityCase : TNamedCase {
    QStringList SinkOptions; // "--tls" is followed by the authority's folder
    TMailEncryption Encryption;
    // Goes to SmtpAuth alone: the test stores user and password either way, so a row with false
    // shows that stored credentials by themselves start no log-in.
    bool LogIn;
    // In plain text; the test scrambles it for the settings and later searches the log for it.
    // Inside the struct the name hides the constant, while the rows below still mean the constant.
    const char* Password;
    bool TrustTestAuthority;
    // Compared as the start of the fault text, so a row can leave out details that follow, such as
    // a certificate's fingerprint.
    const char* ErrorPart;   // nullptr: the mail is delivered
    // Compared whole, including the line break that ends each log-in: a second attempt would add a
    // line and fail the case.
    const char* AuthLogLine; // what the server saw of the log-in; "" for nothing
};

// Puts the folder right behind the first "--tls": {"--tls", "--login", x} becomes {"--tls",
// folder, "--login", x}. The search is for the whole string, so "--implicit-tls" does not match,
// and a list without "--tls" comes back unchanged. The list is a copy, which leaves the row itself
// as it was.
QStringList WithAuthority(QStringList options) {
    const qsizetype tls = options.indexOf("--tls");
    // Index 0 is a hit like any other; only -1 means that the option is absent.
    if (tls >= 0)
        options.insert(tls + 1, QString::fromStdString(TestAuthority().Folder()));
    return options;
}

class MailSecurity : public MailTest, public ::testing::WithParamInterface<TSecurityCase> {};

// Each row starts its own sink, puts the row into the settings and sends one mail. The result is
// then checked from three sides: the entries the user sees, the messages the sink took, and the
// log-ins the sink saw.
TEST_P(MailSecurity, DeliversOrNamesTheFault) {
    const TSecurityCase& c = GetParam();
    // Checked before WithAuthority asks for the folder, so that a failed set-up is reported as
    // such and not as a TLS fault of the mailer.
    ASSERT_EQ(TestAuthority().Error(), "");
    TSmtpSink sink(WithAuthority(c.SinkOptions));
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpEncryption = c.Encryption;
    FStorage.SmtpAuth = c.LogIn;
    FStorage.SmtpUser = User;
    // The settings hold the password in scrambled form; plain text here would not be the password
    // the row means.
    FStorage.SmtpPassword = ScrambleToHex(c.Password);
    if (c.TrustTestAuthority)
        FStorage.SmtpCaFile = TestAuthority().CaFile();

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    // Has to stop the test: entries[0] and entries.back() below would be undefined on an empty
    // vector.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], TEntry(lkInfo, "Status-Mail wird versendet..."));
    if (c.ErrorPart) {
        // At least two, not exactly two, because a warning about what becomes of the mail may
        // follow the error.
        ASSERT_GE(entries.size(), 2U);
        EXPECT_EQ(entries[1].first, lkError);
        EXPECT_TRUE(entries[1].second.startsWith("Fehler beim Mailversand (SMTP): " + QString(c.ErrorPart)))
            << entries[1].second.toStdString();
    } else {
        EXPECT_EQ(entries.size(), 1U) << entries.back().second.toStdString();
    }
    // A fault must also mean that nothing arrived: an error entry for a mail that got through
    // would fail here.
    EXPECT_EQ(sink.MessageCount(), c.ErrorPart ? 0 : 1);
    // For the certificate faults and for missing STARTTLS the expected text is "", which shows
    // that the fault came up before any log-in reached the server.
    EXPECT_EQ(sink.AuthLog(), c.AuthLogLine);
    // Searches for the row's own password, so "WrongPassword" looks for "Falsch-456". Holds for
    // delivered and failed mails alike.
    EXPECT_EQ(ReadFile(FLog.FileName()).find(c.Password), std::string::npos);
}

// Several rows are pairs that differ in one setting. "UnknownAuthority" is "ImplicitTlsWithLogIn"
// without the authority's file. "StartTlsMissing" and "NoEncryptionChosenExplicitly" use the same
// server; with meStartTls the mail fails and the log stays empty, with meNone it is delivered and
// the log says "plain". Keep both halves of a pair in step when changing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailSecurity,
    ::testing::Values(
        TSecurityCase{"StartTlsWithLogIn",
                      {"--tls", "--login", "cron@example.org:Geheim-123"},
                      meStartTls,
                      true,
                      Password,
                      true,
                      nullptr,
                      "PLAIN cron@example.org tls ok\n"},
        TSecurityCase{"ImplicitTlsWithLogIn",
                      {"--tls", "--implicit-tls", "--login", "cron@example.org:Geheim-123"},
                      meTls,
                      true,
                      Password,
                      true,
                      nullptr,
                      "PLAIN cron@example.org tls ok\n"},
        TSecurityCase{"LogInMechanism",
                      {"--tls", "--login", "cron@example.org:Geheim-123", "--exclude-auth", "PLAIN"},
                      meStartTls,
                      true,
                      Password,
                      true,
                      nullptr,
                      "LOGIN cron@example.org tls ok\n"},
        TSecurityCase{"WrongPassword",
                      {"--tls", "--login", "cron@example.org:Geheim-123"},
                      meStartTls,
                      true,
                      "Falsch-456",
                      true,
                      "Anmeldung abgelehnt: Benutzername oder Passwort falsch",
                      "PLAIN cron@example.org tls refused\n"},
        TSecurityCase{"LogInRequiredButNotSet",
                      {"--tls", "--login", "cron@example.org:Geheim-123"},
                      meStartTls,
                      false,
                      Password,
                      true,
                      "Der Server verlangt eine Anmeldung; unter „Mailversand“ „SMTP-Server erfordert "
                      "Anmeldung“ einschalten",
                      ""},
        TSecurityCase{"UnknownAuthority",
                      {"--tls", "--implicit-tls", "--login", "cron@example.org:Geheim-123"},
                      meTls,
                      true,
                      Password,
                      false,
                      "Das Zertifikat des Servers stammt von einer unbekannten Zertifizierungsstelle",
                      ""},
        TSecurityCase{"ExpiredCertificate",
                      {"--tls", "--implicit-tls", "--certificate", "expired"},
                      meTls,
                      true,
                      Password,
                      true,
                      "Das Zertifikat des Servers ist abgelaufen",
                      ""},
        TSecurityCase{"CertificateForAnotherHost",
                      {"--tls", "--certificate", "otherhost", "--login", "cron@example.org:Geheim-123"},
                      meStartTls,
                      true,
                      Password,
                      true,
                      "Das Zertifikat des Servers gilt nicht für diesen Servernamen",
                      ""},
        // The server would take the password in the clear; with encryption chosen it never gets it.
        TSecurityCase{"StartTlsMissing",
                      {"--login", "cron@example.org:Geheim-123"},
                      meStartTls,
                      true,
                      Password,
                      true,
                      "Der Server bietet keine Verschlüsselung mit STARTTLS an",
                      ""},
        TSecurityCase{"NoEncryptionChosenExplicitly",
                      {"--login", "cron@example.org:Geheim-123"},
                      meNone,
                      true,
                      Password,
                      true,
                      nullptr,
                      "PLAIN cron@example.org plain ok\n"}),
    TCaseName());

// A server that takes the connection and never starts the TLS handshake is unreachable after the
// connect time-out, however long the server's answers may take.
TEST_F(MailTest, TlsHandshakeCountsAsConnecting) {
    // Takes the connection and stays silent, so the TCP connect succeeds and only the handshake
    // can run into the limit.
    TLocalPort silent(true);
    FStorage.SmtpHost = silent.Host();
    FStorage.SmtpEncryption = meTls;
    TMailTimeouts timeouts;
    // Only this limit is shortened; the others keep their defaults, so the fault has to come from
    // the connect limit.
    timeouts.Connect = std::chrono::seconds(1);
    FMailer.SetTimeouts(timeouts);

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    ASSERT_GE(entries.size(), 2U);
    EXPECT_TRUE(entries[1].second.startsWith("Fehler beim Mailversand (SMTP): Keine Verbindung zu 127.0.0.1"))
        << entries[1].second.toStdString();
    // Tells a handshake that hung from a host that could not be reached at all, which begins with
    // the same words.
    EXPECT_TRUE(entries[1].second.contains("TLS-Aushandlung")) << entries[1].second.toStdString();
}

// POP3 before SMTP over TLS from the start, with the same encryption as the SMTP server.
TEST_F(MailTest, Pop3LogInOverTls) {
    ASSERT_EQ(Pop3Server().Error(), "");
    // Started without "--login": the log-in in this test is the one at the POP3 server.
    TSmtpSink sink(WithAuthority({"--tls", "--implicit-tls"}));
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpEncryption = meTls;
    FStorage.PopBeforeSmtp = true;
    FStorage.Pop3Host = Pop3Server().TlsHost();
    FStorage.Pop3User = TPop3Server::User;
    FStorage.Pop3Password = ScrambleToHex(TPop3Server::Password);
    // The only authority file set here, although two TLS connections are made, one to each server.
    FStorage.SmtpCaFile = TestAuthority().CaFile();

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    // The whole list in order: the POP3 step comes before the mail, and neither connection leaves
    // an error.
    EXPECT_EQ(Entries(), std::vector<TEntry>(
                             {{lkInfo, "POP3 before SMTP..."}, {lkInfo, "Status-Mail wird versendet..."}}));
    EXPECT_EQ(sink.MessageCount(), 1);
    // Asks the server's own log, since the mailer's entry only says that the step was begun.
    EXPECT_NE(Pop3Server().Log().find("Login: user=<probe>"), std::string::npos);
    EXPECT_NE(Pop3Server().Log().find("TLS"), std::string::npos);
}

// "AB:CD:..." of the SHA-256 digest of the certificate in a PEM file, as a user reads it off the server.
QString PemFingerprint(const std::string& pemFile) {
    // Joins all lines between the "-----" markers, so the file must hold a single block; a second
    // certificate or a key in it would run into the first and change the digest.
    QByteArray base64;
    for (const QByteArray& line : QByteArray::fromStdString(ReadFile(pemFile)).split('\n'))
        if (!line.startsWith("-----"))
            base64 += line.trimmed();
    // The digest is taken over the decoded binary certificate, not over the PEM text, so line
    // breaks and markers do not affect it.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromBase64(base64), QCryptographicHash::Sha256);
    // The bytes AB CD become "ab:cd" and then "AB:CD"; the 32 bytes of SHA-256 give 95 characters.
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

// A server whose certificate comes from an authority the system does not know: refused with the
// fingerprint the user can compare, and trusted once the authority's file is in the settings; the
// system's store stays trusted beside it.
TEST_F(MailTest, PrivateAuthorityFileMakesTheServerTrusted) {
    ASSERT_EQ(TestAuthority().Error(), "");
    TSmtpSink sink(WithAuthority({"--tls", "--implicit-tls"}));
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpEncryption = meTls;

    // SmtpCaFile is not set yet, so this attempt has to fail and leave the mail in the outbox for
    // the second half.
    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());
    std::vector<TEntry> entries = Entries();
    ASSERT_GE(entries.size(), 2U);
    EXPECT_TRUE(entries[1].second.contains("unbekannten Zertifizierungsstelle (SHA-256-Fingerabdruck des "
                                           "Zertifikats: " +
                                           PemFingerprint(TestAuthority().Folder() + "/server.pem") + ")"))
        << entries[1].second.toStdString();
    EXPECT_EQ(sink.MessageCount(), 0);

    FStorage.SmtpCaFile = TestAuthority().CaFile();
    // Sends the refused mail again rather than a new one, so the single message counted below is
    // the one from the first attempt.
    FMailer.SendHeldAgain();
    ASSERT_TRUE(WaitForMails());
    EXPECT_EQ(sink.MessageCount(), 1);
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
}

// The fault must name the file and its path; otherwise the user would look for the cause at the
// server.
TEST_F(MailTest, UnreadableAuthorityFileIsNamed) {
    TSmtpSink sink(WithAuthority({"--tls", "--implicit-tls"}));
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpEncryption = meTls;
    // A path in the test's folder at which no file is created.
    FStorage.SmtpCaFile = Path("fehlt.pem");

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    ASSERT_GE(entries.size(), 2U);
    EXPECT_EQ(entries[1],
              TEntry(lkError, QString::fromStdString("Fehler beim Mailversand (SMTP): Die Datei der "
                                                     "Zertifizierungsstellen „" +
                                                     Path("fehlt.pem") + "“ kann nicht gelesen werden")));
}

// In the unit of ToMSecs and FromMSecs: 81 minutes are 4,860,000 and a day is 86,400,000.
constexpr int64_t MinuteMs = 60'000;

// A wrong password is a fault of the settings: the mail waits for them, is not tried by the clock, goes
// out once after the fix, and is given up after a day like any other.
TEST_F(MailTest, MailRefusedAtLogInWaitsForTheFixAndGoesOutOnce) {
    ASSERT_EQ(TestAuthority().Error(), "");
    TSmtpSink sink(WithAuthority({"--tls", "--login", "cron@example.org:Geheim-123"}));
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpEncryption = meStartTls;
    FStorage.SmtpCaFile = TestAuthority().CaFile();
    FStorage.SmtpAuth = true;
    FStorage.SmtpUser = User;
    FStorage.SmtpPassword = ScrambleToHex("Falsch-456");
    // Read before the mail is queued, as the base for moving the test's clock.
    const TDateTime queued = Now();

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());
    EXPECT_EQ(Entries().back(),
              TEntry(lkWarning, "Die Mail „Sicherung erfolgreich“ bleibt im Postausgang und "
                                "wird erneut versendet, sobald die Mail-Einstellungen geändert "
                                "sind oder eine Testmail versendet wurde."));
    ASSERT_EQ(OutboxFiles(OutboxFolder()).size(), 1U);
    // Moves the clock by 81 minutes without waiting, then lets RetryDue look for mails whose time
    // has come.
    FClock.Set(FromMSecs(ToMSecs(queued) + 81 * MinuteMs));
    FMailer.RetryDue();
    // Checked without waiting, because a mail counts as pending from the moment it is queued; an
    // attempt started by RetryDue would show here.
    EXPECT_EQ(FMailer.Pending(), 0) << "no attempt by the clock";

    FStorage.SmtpPassword = ScrambleToHex(Password);
    // The new password in the settings does not start an attempt by itself; this call does.
    FMailer.SendHeldAgain();
    ASSERT_TRUE(WaitForMails());
    EXPECT_EQ(sink.MessageCount(), 1);
    EXPECT_TRUE(OutboxFiles(OutboxFolder()).empty());
    // Neither call may find the delivered mail again; the counts below would show a second copy.
    FMailer.SendHeldAgain();
    FMailer.RetryDue();
    ASSERT_TRUE(WaitForMails());
    EXPECT_EQ(sink.MessageCount(), 1);
    // Exactly two log-ins in the whole test, one refused and one accepted: neither the clock nor
    // the repeated calls above caused another.
    EXPECT_EQ(sink.AuthLog(), "PLAIN cron@example.org tls refused\nPLAIN cron@example.org tls ok\n");
}

TEST_F(MailTest, MailHeldForTheSettingsIsGivenUpAfterADay) {
    TSmtpSink sink({"--login", "cron@example.org:Geheim-123"});
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpAuth = true;
    FStorage.SmtpUser = User;
    FStorage.SmtpPassword = ScrambleToHex("Falsch-456");
    const TDateTime queued = Now();
    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());
    ASSERT_EQ(OutboxFiles(OutboxFolder()).size(), 1U);

    // 86,400,001 ms after queuing, one millisecond past the 24 hours.
    FClock.Set(FromMSecs(ToMSecs(queued) + 24 * 60 * MinuteMs + 1));
    // The same call that makes no attempt for a held mail still has to give it up once it is too
    // old.
    FMailer.RetryDue();

    EXPECT_EQ(Entries().back(), TEntry(lkError, "Die Mail „Sicherung erfolgreich“ wird nach 24 Stunden ohne "
                                                "Erfolg aufgegeben und aus dem Postausgang gelöscht."));
    // Looks at the folder itself and not at the list from OutboxFiles, so any file left behind
    // fails the test. is_empty throws if the folder does not exist.
    EXPECT_TRUE(std::filesystem::is_empty(OutboxFolder()));
}

// The server breaks off or says what no SMTP server says: the step it happened at, in German.
struct TBrokenServerCase : TNamedCase {
    // Handed to the sink as they are, without WithAuthority, so a row with "--tls" would lack its
    // folder.
    QStringList SinkOptions;
    bool LogIn;
    // The start of the fault text, in UTF-8, and so long that it includes the step at which the
    // dialogue broke.
    const char* Error;
};

class BrokenServer : public MailTest, public ::testing::WithParamInterface<TBrokenServerCase> {};

// Sends one mail to a server that misbehaves at a chosen command and expects the fault to name
// that step, with nothing delivered.
TEST_P(BrokenServer, IsNamedWithTheStep) {
    const TBrokenServerCase& c = GetParam();
    TSmtpSink sink(c.SinkOptions);
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpAuth = c.LogIn;
    FStorage.SmtpUser = User;
    // The correct password in every row, so a failure at log-in can only come from the server's
    // behaviour.
    FStorage.SmtpPassword = ScrambleToHex(Password);

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    ASSERT_GE(entries.size(), 2U);
    EXPECT_EQ(entries[1].first, lkError);
    EXPECT_TRUE(entries[1].second.startsWith("Fehler beim Mailversand (SMTP): " + QString::fromUtf8(c.Error)))
        << entries[1].second.toStdString();
    // A dialogue that breaks during log-in must not send the user off to check a password that is
    // right.
    EXPECT_FALSE(entries[1].second.contains("Passwort")) << entries[1].second.toStdString();
    EXPECT_EQ(sink.MessageCount(), 0);
}

// "WrongReplyToTheSender" answers MAIL with 354, the code that belongs to DATA, and the server's
// own line has to appear in the entry. "ChallengeNotBase64" excludes PLAIN and LOGIN so that the
// mechanism with the challenge is the one left; the "*" in it lies outside the base64 alphabet.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenServer,
    ::testing::Values(
        TBrokenServerCase{"DropsAtLogIn",
                          {"--login", "cron@example.org:Geheim-123", "--drop-at", "AUTH"},
                          true,
                          "Die Verbindung wurde vom Server bei der Anmeldung getrennt"},
        TBrokenServerCase{"DropsAtData",
                          {"--drop-at", "DATA"},
                          false,
                          "Die Verbindung wurde vom Server bei der Übertragung der Mail getrennt"},
        TBrokenServerCase{
            "WrongReplyToTheSender",
            {"--wrong-reply-at", "MAIL"},
            false,
            "Die Antwort des Servers bei der Absenderadresse konnte nicht gelesen werden (Server: "
            "354 Hallo, hier spricht kein Mailserver)"},
        // The only mechanism offered sends a challenge curl cannot decode: no word of a wrong password.
        TBrokenServerCase{"ChallengeNotBase64",
                          {"--login", "cron@example.org:Geheim-123", "--exclude-auth", "PLAIN",
                           "--exclude-auth", "LOGIN", "--auth-challenge", "kein*base64!"},
                          true,
                          "Die Antwort des Servers bei der Anmeldung konnte nicht gelesen werden"}),
    TCaseName());

} // namespace
} // namespace vmc::test
