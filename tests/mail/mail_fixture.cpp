/*
 * Prepares the surroundings of the mail tests and offers them helpers to create a job, wait for
 * its mails and read the log. The program file is redirected before the mailer exists and set back
 * once the mailer has shut down.
 */
#include "mail_fixture.h"

#include "vmc_paths.h"

#include <QTest>

namespace vmc::test {
namespace {

constexpr int MailTimeoutMs = 30000;

void FillMail(TJobMail& mail, const std::string& subject) {
    mail.Enabled = true;
    mail.Subject = subject;
    mail.Sender = "backup@example.org";
    mail.Recipient = "admin@example.org";
}

} // namespace

std::string UseProgramFileIn(const QTemporaryDir& dir) {
    const std::string program = dir.path().toStdString() + "/velmorCron";
    SetProgramFileForTests(program);
    return program;
}

void MailTest::SetUp() {
    // A fatal failure in SetUp keeps the test body from running without a server.
    ASSERT_EQ(SmtpSink().Error(), "");
    FStorage.SmtpHost = SmtpSink().Host();
}

MailTest::~MailTest() {
    // With a wait of zero, the teardown doesn't linger over mails still queued.
    FMailer.Shutdown(std::chrono::milliseconds(0));
    SetProgramFileForTests({});
}

std::string MailTest::Path(const std::string& name) const {
    return FDir.filePath(QString::fromStdString(name)).toStdString();
}

TScheduledJob& MailTest::NewJob() {
    TScheduledJob& job = *FStorage.JobList().Add();
    job.Title = "Sicherung";
    job.SetLastRun(EncodeDateTime(2024, 3, 5, 14, 7, 9));
    FillMail(job.SuccessMail, "Sicherung erfolgreich");
    FillMail(job.FailureMail, "Sicherung fehlgeschlagen");
    return job;
}

bool MailTest::WaitForMails() {
    // qWaitFor keeps handling events while it waits; false means mails were still pending after 30
    // seconds.
    return QTest::qWaitFor([&] { return FMailer.Pending() == 0; }, MailTimeoutMs);
}

std::vector<TEntry> MailTest::Entries() const {
    std::vector<TEntry> entries;
    for (int i = 0; i < FLog.Count(); ++i)
        entries.emplace_back(FLog.Entry(i).Kind, FLog.Entry(i).Text);
    return entries;
}

} // namespace vmc::test
