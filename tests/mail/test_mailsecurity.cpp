// Log-in and encryption against real servers on loopback whose certificates come from an authority made
// for the test: what gets through, the entry of each fault, and where a password may travel.
#include "mail_fixture.h"
#include "vmc_scramble.h"

namespace vmc::test {
namespace {

constexpr const char* User = "cron@example.org";
constexpr const char* Password = "Geheim-123";

struct TSecurityCase {
    const char* Name;
    QStringList SinkOptions; // "--tls" is followed by the authority's folder
    TMailEncryption Encryption;
    bool LogIn;
    const char* Password;
    bool TrustTestAuthority;
    const char* ErrorPart;   // nullptr: the mail is delivered
    const char* AuthLogLine; // what the server saw of the log-in; "" for nothing
};

void PrintTo(const TSecurityCase& c, std::ostream* os) {
    *os << c.Name;
}

QStringList WithAuthority(QStringList options) {
    const qsizetype tls = options.indexOf("--tls");
    if (tls >= 0)
        options.insert(tls + 1, QString::fromStdString(TestAuthority().Folder()));
    return options;
}

class MailSecurity : public MailTest, public ::testing::WithParamInterface<TSecurityCase> {};

TEST_P(MailSecurity, DeliversOrNamesTheFault) {
    const TSecurityCase& c = GetParam();
    ASSERT_EQ(TestAuthority().Error(), "");
    TSmtpSink sink(WithAuthority(c.SinkOptions));
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpEncryption = c.Encryption;
    FStorage.SmtpAuth = c.LogIn;
    FStorage.SmtpUser = User;
    FStorage.SmtpPassword = ScrambleToHex(c.Password);
    if (c.TrustTestAuthority)
        FMailer.SetTrustedAuthorities(TestAuthority().CaFile());

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], TEntry(lkInfo, "Status-Mail wird versendet..."));
    if (c.ErrorPart) {
        ASSERT_GE(entries.size(), 2U);
        EXPECT_EQ(entries[1].first, lkError);
        EXPECT_TRUE(entries[1].second.startsWith("Fehler beim Mailversand (SMTP): " + QString(c.ErrorPart)))
            << entries[1].second.toStdString();
    } else {
        EXPECT_EQ(entries.size(), 1U) << entries.back().second.toStdString();
    }
    EXPECT_EQ(sink.MessageCount(), c.ErrorPart ? 0 : 1);
    EXPECT_EQ(sink.AuthLog(), c.AuthLogLine);
    EXPECT_EQ(ReadFile(FLog.FileName()).find(c.Password), std::string::npos);
}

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
                      "Der Server verlangt eine Anmeldung",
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
    [](const ::testing::TestParamInfo<TSecurityCase>& row) { return row.param.Name; });

// A server that takes the connection and never starts the TLS handshake is unreachable after the
// connect time-out, however long the server's answers may take.
TEST_F(MailTest, TlsHandshakeCountsAsConnecting) {
    TLocalPort silent(true);
    FStorage.SmtpHost = silent.Host();
    FStorage.SmtpEncryption = meTls;
    TMailTimeouts timeouts;
    timeouts.Connect = std::chrono::seconds(1);
    FMailer.SetTimeouts(timeouts);

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    ASSERT_GE(entries.size(), 2U);
    EXPECT_TRUE(entries[1].second.startsWith("Fehler beim Mailversand (SMTP): Keine Verbindung zu 127.0.0.1"))
        << entries[1].second.toStdString();
    EXPECT_TRUE(entries[1].second.contains("TLS-Aushandlung")) << entries[1].second.toStdString();
}

// POP3 before SMTP over TLS from the start, with the same encryption as the SMTP server.
TEST_F(MailTest, Pop3LogInOverTls) {
    ASSERT_EQ(Pop3Server().Error(), "");
    TSmtpSink sink(WithAuthority({"--tls", "--implicit-tls"}));
    ASSERT_EQ(sink.Error(), "");
    FStorage.SmtpHost = sink.Host();
    FStorage.SmtpEncryption = meTls;
    FStorage.PopBeforeSmtp = true;
    FStorage.Pop3Host = Pop3Server().TlsHost();
    FStorage.Pop3User = TPop3Server::User;
    FStorage.Pop3Password = ScrambleToHex(TPop3Server::Password);
    FMailer.SetTrustedAuthorities(TestAuthority().CaFile());

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    EXPECT_EQ(Entries(), std::vector<TEntry>(
                             {{lkInfo, "POP3 before SMTP..."}, {lkInfo, "Status-Mail wird versendet..."}}));
    EXPECT_EQ(sink.MessageCount(), 1);
    EXPECT_NE(Pop3Server().Log().find("Login: user=<probe>"), std::string::npos);
    EXPECT_NE(Pop3Server().Log().find("TLS"), std::string::npos);
}

} // namespace
} // namespace vmc::test
