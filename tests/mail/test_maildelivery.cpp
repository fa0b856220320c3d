// Status mails sent to a real SMTP server on loopback: what arrives, and the entries of failed sends.
#include "case_name.h"
#include "mail_fixture.h"
#include "vmc_jobthread.h"
#include "vmc_outbox.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <filesystem>

namespace vmc::test {
namespace {

// Yields 300 * 256 = 76800 bytes in which each byte value occurs 300 times, including NUL, CR and
// LF, so an attachment that is cut at a zero byte or has its line ends converted no longer
// compares equal.
std::string BinaryContent() {
    std::string data;
    for (int round = 0; round < 300; ++round)
        for (int byte = 0; byte < 256; ++byte)
            data += static_cast<char>(byte);
    return data;
}

// A field that is missing or is no array gives an empty list, so the comparison in the test fails
// instead of the access.
std::vector<std::string> Strings(const QJsonValue& array) {
    std::vector<std::string> items;
    for (const QJsonValue& item : array.toArray())
        items.push_back(item.toString().toStdString());
    return items;
}

// A header the message does not have gives an empty string. The name must be spelled as in the
// server's JSON, since the key is case-sensitive.
std::string Header(const QJsonObject& message, const char* name) {
    return message["headers"].toObject()[name].toString().toStdString();
}

// Puts everything that needs encoding or special treatment into one failure mail, then compares
// the server's decoded view with the input, and at the end looks at the raw message and the log.
TEST_F(MailTest, ArrivesWithDecodedHeadersBodyAndAttachments) {
    TScheduledJob& job = NewJob();
    job.CaptureOutput = true;
    // This exit code leads to the "Status:" line expected in the body below.
    job.FExitCode = ecTimedOutEnded;
    TJobMail& mail = job.FailureMail;
    mail.Subject = "Sicherung fehlgeschlagen: Größe überschritten";
    mail.Sender = "Jörg Cron <backup@example.org>";
    // The job separates addresses with semicolons. The To header is expected with commas, and the
    // envelope lists the Cc address after the two recipients.
    mail.Recipient = "admin@example.org;ops@example.org";
    mail.CCRecipient = "chef@example.org";
    const std::string binary = BinaryContent();
    WriteFile(Path("daten.bin"), binary);
    WriteFile(Path("Bericht ä.txt"), "Zeile 1\r\nZeile 2 mit Ü\n");
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break the "e" would become part of \xdf.
    WriteFile(Path("latin1.txt"), "Gr\xf6\xdf"
                                  "e\n"); // no UTF-8: a file, not a text
    std::filesystem::create_directory(Path("ordner"));
    // Five entries and the screenshot make six candidates; the missing file and the directory drop
    // out, which leaves the four attachments expected below, in this order with the screenshot
    // last.
    mail.Attachments = {Path("daten.bin"), Path("fehlt.txt"), Path("ordner"), Path("Bericht ä.txt"),
                        Path("latin1.txt")};
    mail.AttachScreenShot = true;
    mail.FScreenShotFile = Path("shot0.png");
    // The content starts with the PNG signature. The file is called shot0.png here but arrives as
    // Screenshot.png.
    WriteFile(mail.FScreenShotFile, "\x89PNG\r\n\x1a\n-picture-");
    // Longer than the 76 characters a quoted-printable line may have, so it has to be broken
    // softly and joined again. The other console lines test blanks at the end of a line and a
    // literal "=3D", which would arrive as "=" if its equals sign were not encoded.
    const std::string longLine(200, 'x');
    const TStringList console = {"Kopiere Größe", ".", "ende  ", longLine, "=3D"};

    const int before = SmtpSink().MessageCount();
    // The false selects FailureMail. The path of the screenshot is already cleared when the call
    // returns, before the delivery is waited for; that the file itself is gone is checked at the
    // end.
    FMailer.SendStatusMail(job, false, TConsoleExcerpt{console, 0, {}});
    EXPECT_TRUE(mail.FScreenShotFile.empty());
    ASSERT_TRUE(WaitForMails());

    ASSERT_EQ(SmtpSink().MessageCount(), before + 1);
    const QJsonObject message = SmtpSink().Message(before + 1);
    EXPECT_EQ(message["mail_from"].toString(), "backup@example.org");
    EXPECT_EQ(Strings(message["rcpt_tos"]),
              (std::vector<std::string>{"admin@example.org", "ops@example.org", "chef@example.org"}));
    EXPECT_EQ(Header(message, "Subject"), "Sicherung fehlgeschlagen: Größe überschritten");
    EXPECT_EQ(Header(message, "From"), "Jörg Cron <backup@example.org>");
    EXPECT_EQ(Header(message, "Sender"), "Jörg Cron <backup@example.org>");
    EXPECT_EQ(Header(message, "To"), "admin@example.org, ops@example.org");
    EXPECT_EQ(Header(message, "Cc"), "chef@example.org");
    EXPECT_EQ(message["body_encoding"].toString(), "quoted-printable");
    EXPECT_EQ(message["body_charset"].toString(), "utf-8");
    // Each console line is expected behind the prefix "  > ", with its trailing blanks kept and
    // the long line in one piece.
    EXPECT_EQ(
        Strings(message["body_lines"]),
        (std::vector<std::string>{
            "Die Aufgabe Sicherung wurde am 05.03.2024 um 14:07:09 gestartet und nicht erfolgreich beendet.",
            "Status: Aufgabe nach max. Wartezeit abgebrochen, Prozess beendet.", "",
            "Konsolenausgaben:", "  > Kopiere Größe", "  > .", "  > ende  ", "  > " + longLine, "  > =3D"}));

    const QJsonArray attachments = message["attachments"].toArray();
    // Has to stop the test on a wrong count, since the loop below indexes both lists up to 3.
    ASSERT_EQ(attachments.size(), 4);
    struct TExpected {
        std::string Name;
        std::string Data;
        QString Type; // receivers show pictures and texts by it
    };
    // Both .txt files have the same extension but different types: the content decides, and only
    // valid UTF-8 is sent as text.
    const std::vector<TExpected> expected = {{"daten.bin", binary, "application/octet-stream"},
                                             {"Bericht ä.txt", "Zeile 1\r\nZeile 2 mit Ü\n", "text/plain"},
                                             {"latin1.txt",
                                              "Gr\xf6\xdf"
                                              "e\n",
                                              "application/octet-stream"},
                                             {"Screenshot.png", "\x89PNG\r\n\x1a\n-picture-", "image/png"}};
    // A mail program shows the text with its umlauts.
    EXPECT_EQ(attachments[1].toObject()["charset"].toString(), "utf-8");
    // The mixed line ends, CRLF and then a bare LF, must arrive unchanged.
    EXPECT_EQ(attachments[1].toObject()["text"].toString(), "Zeile 1\r\nZeile 2 mit Ü\n");
    for (int i = 0; i < 4; ++i) {
        const QJsonObject attachment = attachments[i].toObject();
        EXPECT_EQ(attachment["name"].toString().toStdString(), expected[i].Name);
        EXPECT_EQ(attachment["type"].toString(), expected[i].Type);
        EXPECT_EQ(attachment["encoding"].toString(), "base64");
        EXPECT_EQ(QByteArray::fromBase64(attachment["data"].toString().toLatin1()).toStdString(),
                  expected[i].Data)
            << expected[i].Name;
    }
    EXPECT_TRUE(QRegularExpression("^<[0-9a-f]{32}@example\\.org>$")
                    .match(QString::fromStdString(Header(message, "Message-ID")))
                    .hasMatch())
        << Header(message, "Message-ID");
    // The decoded view cannot show how the subject travelled, so the raw message is searched for
    // the encoded word; the leading line break ties the match to the start of a header line.
    const std::string raw = SmtpSink().RawMessage(before + 1);
    EXPECT_NE(raw.find("\r\nSubject: =?UTF-8?B?"), std::string::npos) << raw.substr(0, 800);

    // The directory cannot be read: left out with a warning. The missing file is skipped silently.
    const std::vector<TEntry> entries = Entries();
    // Exactly two entries also proves that fehlt.txt left no trace. The warning stands first
    // because the attachments are dealt with before the sending is logged.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].first, lkWarning);
    EXPECT_TRUE(entries[0].second.startsWith(
        QStringLiteral("Anhang „%1“").arg(QString::fromStdString(Path("ordner")))))
        << entries[0].second.toStdString();
    EXPECT_EQ(entries[1], TEntry(lkInfo, "Status-Mail wird versendet..."));
    EXPECT_FALSE(std::filesystem::exists(Path("shot0.png")));
}

struct TSmtpFailure : TNamedCase {
    std::string Recipient;
    std::string CCRecipient;
    bool RefusingHost; // a port where nobody listens instead of the server
    // Searched for anywhere in the error entry, behind the fixed start "Fehler beim Mailversand
    // (SMTP): ".
    const char* ErrorPart;
    // Whether the test's SMTP server sees a new connection. It is false for the refusing port too,
    // as that attempt goes elsewhere.
    bool Connects;
    const char* Stays; // the entry that says why the mail stays in the outbox; nullptr: it is gone
};

class SmtpFailure : public MailTest, public ::testing::WithParamInterface<TSmtpFailure> {};

// Each case ends without a delivered message but differs in how far the attempt gets and whether
// the mail is kept. The screenshot file has to be gone in all of them, even while the mail waits
// in the outbox.
TEST_P(SmtpFailure, IsLoggedAndTheScreenshotStillDeleted) {
    const TSmtpFailure& c = GetParam();
    // Lives until the end of the test, so the port stays reserved and keeps refusing during the
    // attempt.
    TLocalPort refusing(false);
    if (c.RefusingHost)
        FStorage.SmtpHost = refusing.Host();
    TScheduledJob& job = NewJob();
    job.SuccessMail.Recipient = c.Recipient;
    job.SuccessMail.CCRecipient = c.CCRecipient;
    job.SuccessMail.FScreenShotFile = Path("shot0.png");
    WriteFile(job.SuccessMail.FScreenShotFile, "picture");
    // Both counts are taken before sending because other tests use the same server.
    const int messages = SmtpSink().MessageCount();
    const int connections = SmtpSink().Connections();

    FMailer.SendStatusMail(job, true, {});
    ASSERT_TRUE(WaitForMails());

    const std::vector<TEntry> entries = Entries();
    // The start of the sending and the error are logged in each case; a mail that stays adds a
    // third entry with the reason.
    ASSERT_EQ(entries.size(), c.Stays ? 3U : 2U);
    EXPECT_EQ(entries[0], TEntry(lkInfo, "Status-Mail wird versendet..."));
    EXPECT_EQ(entries[1].first, lkError);
    EXPECT_TRUE(entries[1].second.startsWith("Fehler beim Mailversand (SMTP): "))
        << entries[1].second.toStdString();
    EXPECT_TRUE(entries[1].second.contains(QString::fromUtf8(c.ErrorPart)))
        << entries[1].second.toStdString();
    // A mail refused for good is not tried again.
    EXPECT_EQ(OutboxFiles(OutboxFolder()).size(), c.Stays ? 1U : 0U);
    if (c.Stays) {
        EXPECT_EQ(entries[2], TEntry(lkWarning, QString::fromUtf8(c.Stays)));
    }
    // Holds for the refused recipient as well: the server is reached there, but no message is
    // stored.
    EXPECT_EQ(SmtpSink().MessageCount(), messages);
    EXPECT_EQ(SmtpSink().Connections() > connections, c.Connects);
    EXPECT_FALSE(std::filesystem::exists(Path("shot0.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpFailure,
    ::testing::Values(TSmtpFailure{"TwoSeparatorsInARow", "a@example.org;;b@example.org", "", false,
                                   "Leere Adresse in der Empfängerliste.", false, nullptr},
                      TSmtpFailure{"LeadingSeparatorInCopies", "a@example.org", ";c@example.org", false,
                                   "Leere Adresse in der Kopieliste.", false, nullptr},
                      // Refused for a reason the settings may mend (a relay that wants a log-in): held.
                      TSmtpFailure{
                          "RecipientRefusedByServer", "refuse@example.org", "", false,
                          "Der Server hat die Empfängeradresse abgelehnt; verlangt der Server eine "
                          "Anmeldung, dann unter „Mailversand“ „SMTP-Server erfordert Anmeldung“ "
                          "einschalten (Server: 550 5.1.1 No such user here)",
                          true,
                          "Die Mail „Sicherung erfolgreich“ bleibt im Postausgang und wird erneut "
                          "versendet, sobald die Mail-Einstellungen geändert sind oder eine Testmail "
                          "versendet wurde."},
                      TSmtpFailure{"RefusedConnection", "a@example.org", "", true, "127.0.0.1", false,
                                   "Die Mail „Sicherung erfolgreich“ bleibt im Postausgang; nächster Versuch "
                                   "am 05.03.2024 um 14:10:00."}),
    TCaseName());

// The counterpart to the cases above: a disabled mail must not take over the screenshot, so both
// the path in the job and the file remain.
TEST_F(MailTest, DisabledMailSendsNothingAndLeavesTheScreenshot) {
    TScheduledJob& job = NewJob();
    job.FailureMail.Enabled = false;
    job.FailureMail.FScreenShotFile = Path("shot0.png");
    WriteFile(job.FailureMail.FScreenShotFile, "picture");

    FMailer.SendStatusMail(job, false, TConsoleExcerpt{{"a"}, 0, {}});

    // No waiting is needed, since a queued mail would count as pending as soon as the call
    // returns.
    EXPECT_EQ(FMailer.Pending(), 0);
    EXPECT_EQ(FLog.Count(), 0);
    EXPECT_EQ(job.FailureMail.FScreenShotFile, Path("shot0.png"));
    EXPECT_TRUE(std::filesystem::exists(Path("shot0.png")));
}

} // namespace
} // namespace vmc::test
