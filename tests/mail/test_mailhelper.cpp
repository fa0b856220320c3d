// The dialogue with a mail server in the mail helper program: the request and answer on its pipes, and
// what the scheduler says when the helper is missing, dies, hangs or is aborted. Helpers that misbehave
// are small shell scripts; the real helper carries every other mail test.
#include "case_name.h"
#include "mail_servers.h"
#include "test_files.h"
#include "vmc_mailapart.h"
#include "vmc_maildialogue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace vmc::test {
namespace {

// The twelve bytes of the first attachment are the eleven written characters plus the literal's
// own terminating zero. The explicit length is needed because a zero byte stands in the middle,
// where a plain C string would end. The line breaks and the digits on a line of their own look
// like parts of the framing, and the second attachment is empty, so only a reader that goes by
// lengths gets both back whole.
TOutgoingMail MailWithBinaryAttachment() {
    TOutgoingMail mail;
    mail.From = "cron@example.org";
    mail.To = {"admin@example.org", "ops@example.org"};
    mail.Headers = {"Subject: =?utf-8?q?Sicherung_fehlgeschlagen?=", "X-Leer:"};
    mail.Body = "Zeile 1\r\n\r\nZeile 3\n";
    mail.Attachments = {{"bild.png", std::string("\x89PNG\r\n\0\n12\n", 12)}, {"leer.txt", ""}};
    return mail;
}

// The line feed in the password makes every request a check that fields are not simply split at
// line ends.
TMailConnection Server() {
    return {"mail.example.org:2525", meStartTls, "anwender", "geheim\nmit Zeile", "/etc/ca.pem"};
}

TEST(MailDialogue, ReadsBackWhatItWrote) {
    TMailTimeouts timeouts;
    timeouts.Connect = std::chrono::seconds(7);
    timeouts.Quit = std::chrono::seconds(1);
    const TOutgoingMail mail = MailWithBinaryAttachment();
    const TMailDialogue smtp = DecodeDialogue(EncodeDialogue(TMailDialogueKind::Smtp, Server(), timeouts));
    EXPECT_EQ(smtp.Kind, TMailDialogueKind::Smtp);
    EXPECT_EQ(smtp.Server.Host, "mail.example.org:2525");
    EXPECT_EQ(smtp.Server.Encryption, meStartTls);
    EXPECT_EQ(smtp.Server.Password, "geheim\nmit Zeile");
    EXPECT_EQ(smtp.Server.CaFile, "/etc/ca.pem");
    EXPECT_EQ(smtp.Timeouts.Connect, std::chrono::seconds(7));
    // Total was not set above, so the default must survive the trip beside the two changed values.
    EXPECT_EQ(smtp.Timeouts.Total, TMailTimeouts().Total);
    EXPECT_EQ(smtp.Timeouts.Quit, std::chrono::seconds(1));
    const TOutgoingMail read = DecodeMail(EncodeMail(mail));
    EXPECT_EQ(read.To, mail.To);
    EXPECT_EQ(read.Headers, mail.Headers);
    EXPECT_EQ(read.Body, mail.Body);
    ASSERT_EQ(read.Attachments.size(), 2U);
    EXPECT_EQ(read.Attachments[0].Data, mail.Attachments[0].Data);
    EXPECT_EQ(read.Attachments[1].ShownName, "leer.txt");

    const TMailDialogue pop3 = DecodeDialogue(EncodeDialogue(TMailDialogueKind::Pop3LogIn, Server(), {}));
    EXPECT_EQ(pop3.Kind, TMailDialogueKind::Pop3LogIn);
    EXPECT_EQ(pop3.Server.User, "anwender");

    const TMailAnswer sent = DecodeAnswer(EncodeAnswer({std::nullopt, true}));
    EXPECT_EQ(sent.Result, std::nullopt);
    EXPECT_TRUE(sent.GoesOn);
    const TMailAnswer refused = DecodeAnswer(EncodeAnswer({TMailError{"550 nein", true, true}, false}));
    ASSERT_TRUE(refused.Result);
    EXPECT_EQ(refused.Result->Text, "550 nein");
    EXPECT_TRUE(refused.Result->Permanent);
    EXPECT_TRUE(refused.Result->Fixable);
    EXPECT_FALSE(refused.GoesOn);

    EXPECT_EQ(FrameHead(0), "0\n");
    EXPECT_EQ(FrameLength("4711"), 4711U);
    // Empty text, a sign and a trailing letter are refused. 99999999999 does not fit in 32 bits;
    // 2000000000 does, even signed, so it is refused by a limit on the length and not by overflow.
    for (const char* digits : {"", "-1", "12a", "99999999999", "2000000000"})
        EXPECT_EQ(FrameLength(digits), std::nullopt) << digits;
}

struct TDamagedRequest : TNamedCase {
    std::string Request;
};

class DamagedRequest : public ::testing::TestWithParam<TDamagedRequest> {};

// All kinds of damage must end in the same std::runtime_error text; an exception of another type
// is not caught here and fails the test.
TEST_P(DamagedRequest, IsRefused) {
    try {
        DecodeDialogue(GetParam().Request);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), UnreadableMailRequest);
    }
}

std::string Pop3Request() {
    return EncodeDialogue(TMailDialogueKind::Pop3LogIn, Server(), {});
}

// Replaces the first text from after the request's first line with to.
std::string Changed(std::string request, const std::string& from, const std::string& to) {
    // The search starts behind the first line feed, so digits in the first line are not hit. When
    // from does not occur, replace throws std::out_of_range, so a case cannot quietly run with an
    // undamaged request.
    return request.replace(request.find(from, request.find('\n') + 1), from.size(), to);
}

// Each changed field stays well framed, so only its value can be the reason for the refusal: -30
// has three characters, hence the length goes from 2 to 3. The leading line feed in the encryption
// case keeps the search from matching the kind, which stands directly behind the first line.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRequest,
    ::testing::Values(TDamagedRequest{"Empty", ""}, TDamagedRequest{"OtherText", "velmorCron outbox 1\n"},
                      TDamagedRequest{"CutShort", Pop3Request().substr(0, Pop3Request().size() - 3)},
                      TDamagedRequest{"MoreThanWritten", Pop3Request() + "1\nx\n"},
                      TDamagedRequest{"UnknownKind", Changed(Pop3Request(), "1\n1\n", "1\n7\n")},
                      TDamagedRequest{"UnknownEncryption", Changed(Pop3Request(), "\n1\n1\n", "\n1\n9\n")},
                      TDamagedRequest{"NegativeTimeOut", Changed(Pop3Request(), "2\n30\n", "3\n-30\n")}),
    TCaseName());

// Each test points the program at a helper of its own and back at the build's after it.
class MailHelper : public ::testing::Test {
protected:
    // This also runs after a failed ASSERT, and before FDir is removed, so the program is never
    // left pointing at a deleted script.
    ~MailHelper() override { SetMailHelperForTests(BuiltMailHelper); }

    // The script runs as a program of its own through its first line, which needs the execute
    // permission set here.
    void UseHelper(const std::string& script) {
        const std::string path = FDir.filePath("velmorcron-mail").toStdString();
        WriteFile(path, "#!/bin/sh\n" + script + "\n");
        ::chmod(path.c_str(), 0700);
        SetMailHelperForTests(path);
    }
    std::string Path(const char* name) const { return FDir.filePath(name).toStdString(); }
    TMailResult Send() { return SendSmtpApart(Server(), MailWithBinaryAttachment(), {}, FAbort); }

    QTemporaryDir FDir;
    // Set it before Send to have the dialogue start already aborted.
    std::atomic<bool> FAbort = false;
};

// The password goes to the helper's input only, never where other users' tools can read it.
TEST_F(MailHelper, GetsThePasswordOnItsInputOnly) {
    // The script plays the helper's side: it takes two frames, the request and the mail, each a
    // length line and that many bytes. The shell's read stops right after the line feed, leaving
    // the rest for head. The answer is announced with 33 bytes: 25 for its first line and 8 for
    // the two fields "0" and "1". Changing the answer means changing that number too.
    UseHelper("cd '" + FDir.path().toStdString() +
              "'\n"
              "echo \"$@\" > arguments; env > environment\n"
              "read -r length; head -c \"$length\" > request\n"
              "read -r length; head -c \"$length\" > mail\n"
              "printf '33\\nvelmorCron mail answer 2\\n1\\n0\\n1\\n1\\n'\n"
              "read -r length; echo \"$length\" > end");
    EXPECT_EQ(Send(), std::nullopt);
    EXPECT_EQ(ReadFile(Path("arguments")), "\n");
    // The first line of the password is enough to look for, as env would print it unchanged before
    // the line feed.
    EXPECT_EQ(ReadFile(Path("environment")).find("geheim"), std::string::npos);
    const TMailDialogue request = DecodeDialogue(ReadFile(Path("request")));
    EXPECT_EQ(request.Server.Password, "geheim\nmit Zeile");
    EXPECT_EQ(DecodeMail(ReadFile(Path("mail"))).Attachments.size(), 2U);
    // After the answer the helper is sent an empty frame, the same text FrameHead(0) gives.
    EXPECT_EQ(ReadFile(Path("end")), "0\n");
}

struct TBrokenHelper : TNamedCase {
    std::string Script;
    bool Abort;
    std::string Expected;
};

// MailHelper already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BrokenHelper : public MailHelper, public ::testing::WithParamInterface<TBrokenHelper> {};

// Whatever becomes of the helper, the mail gets a reason and is not given up: a later attempt may find
// a helper that works.
TEST_P(BrokenHelper, GivesAReasonAndMayBeTriedAgain) {
    UseHelper(GetParam().Script);
    FAbort = GetParam().Abort;
    const TMailResult result = Send();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Text, GetParam().Expected);
    EXPECT_FALSE(result->Permanent);
}

// "Hallo" is no frame length, so it counts as no result although the exit code is 0. An ignored
// signal stays ignored across exec, so the sleep does not end on SIGTERM, and the abort must get
// its result without the helper's cooperation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenHelper,
    ::testing::Values(TBrokenHelper{"EndsAtOnce", "exit 3", false,
                                    "Das Mailprogramm endete mit dem Exitcode 3 ohne Ergebnis."},
                      TBrokenHelper{"Crashes", "kill -SEGV $$", false,
                                    "Das Mailprogramm endete durch das Signal 11 ohne Ergebnis."},
                      TBrokenHelper{"AnswersNonsense", "cat > /dev/null & echo Hallo", false,
                                    "Das Mailprogramm endete mit dem Exitcode 0 ohne Ergebnis."},
                      TBrokenHelper{"IgnoresTheAbort", "trap '' TERM; exec sleep 60", true, MailAbortText}),
    TCaseName());

// UseHelper is not called, and the empty path leaves only the search for an installed helper. The
// test therefore depends on the build not placing one where that search looks.
TEST_F(MailHelper, MissingHelperIsNamed) {
    SetMailHelperForTests("");
    EXPECT_EQ(MailHelperPath(), ""); // none beside the test program nor in ../libexec
    const TMailResult result = Send();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Text,
              "Das Mailprogramm velmorcron-mail fehlt (gesucht neben dem Programm und in ../libexec).");
}

} // namespace
} // namespace vmc::test
