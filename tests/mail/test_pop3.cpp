// POP3 before SMTP against a real POP3 server on loopback.
#include "mail_fixture.h"
#include "vmc_scramble.h"

namespace vmc::test {
namespace {

// Counts the log-ins in the server's log. The search goes on one character after the last hit, as
// starting at the hit itself would find it again for ever.
int LogIns(const std::string& serverLog) {
    int count = 0;
    for (size_t at = serverLog.find("Login: user=<probe>"); at != std::string::npos;
         at = serverLog.find("Login: user=<probe>", at + 1))
        ++count;
    return count;
}

struct TPop3Case {
    const char* Name;
    bool Reachable;
    std::string Password;
    const char* ErrorPart; // nullptr: the log-in succeeds
};

// Names the case in test output instead of its bytes.
void PrintTo(const TPop3Case& c, std::ostream* os) {
    *os << c.Name;
}

class PopBeforeSmtp : public MailTest, public ::testing::WithParamInterface<TPop3Case> {};

TEST_P(PopBeforeSmtp, LogsInFirstAndSendsTheMailInAnyCase) {
    const TPop3Case& c = GetParam();
    ASSERT_EQ(Pop3Server().Error(), "");
    // Opened for each row but only used when Reachable is false.
    TLocalPort refusing(false);
    FStorage.PopBeforeSmtp = true;
    FStorage.Pop3Host = c.Reachable ? Pop3Server().Host() : refusing.Host();
    FStorage.Pop3User = TPop3Server::User;
    FStorage.Pop3Password = ScrambleToHex(c.Password);
    // The servers' logs and counts may already hold earlier sessions, so both are noted first and
    // only the increase is checked, for instance from 2 to 3.
    const int logIns = LogIns(Pop3Server().Log());
    const int messages = SmtpSink().MessageCount();

    FMailer.SendStatusMail(NewJob(), true, {});
    ASSERT_TRUE(WaitForMails());

    std::vector<TEntry> expected = {{lkInfo, "POP3 before SMTP..."},
                                    {lkInfo, "Status-Mail wird versendet..."}};
    std::vector<TEntry> entries = Entries();
    if (c.ErrorPart) {
        ASSERT_EQ(entries.size(), 3U);
        // A copy, because after the erase a reference would point at the entry that moved up.
        const TEntry error = entries[1];
        // With the error taken out, the failed rows must leave the same two entries as the
        // successful one, which shows that the mail was still sent after the failed log-in.
        entries.erase(entries.begin() + 1);
        EXPECT_EQ(error.first, lkError);
        EXPECT_TRUE(error.second.startsWith("Fehler beim Mailversand (POP3): "))
            << error.second.toStdString();
        EXPECT_TRUE(error.second.contains(c.ErrorPart)) << error.second.toStdString();
    }
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(SmtpSink().MessageCount(), messages + 1);
    EXPECT_EQ(LogIns(Pop3Server().Log()), logIns + (c.ErrorPart ? 0 : 1));
    const std::string logFile = ReadFile(FLog.FileName());
    // Shows that this session really was written to the file; otherwise the absence of the
    // password below would prove nothing.
    EXPECT_NE(logFile.find("POP3 before SMTP..."), std::string::npos);
    EXPECT_EQ(logFile.find(c.Password), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PopBeforeSmtp,
                         ::testing::Values(TPop3Case{"RightPassword", true, TPop3Server::Password, nullptr},
                                           TPop3Case{"WrongPassword", true, "Falsch-Pa55", "-ERR"},
                                           TPop3Case{"Unreachable", false, TPop3Server::Password,
                                                     "127.0.0.1"}),
                         [](const ::testing::TestParamInfo<TPop3Case>& row) { return row.param.Name; });

} // namespace
} // namespace vmc::test
