// A job file with a few jobs, run by the scheduler without a window: the log file, the mails that reach
// the SMTP server and the job file saved after the runs.
#include "mail_servers.h"
#include "vmc_clock.h"
#include "vmc_jobfile.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vmc::test {
namespace {

// The arguments go into the XML as they are, so a caller must escape markup characters itself, as
// the &apos; around the shell commands below. What extra holds, such as the result of MailElement,
// becomes child elements of the job; an empty string adds none.
std::string JobElement(const std::string& title, const std::string& parameters, const std::string& extra) {
    return "<o><Title>" + title + "</Title><Command>/bin/sh</Command><Parameters>" + parameters +
           "</Parameters><CaptureOutput>1</CaptureOutput><Frequency>frDaily</Frequency>"
           "<WeekDays>[wdMonday,wdTuesday,wdWednesday,wdThursday,wdFriday]</WeekDays>"
           "<StartTime>08:00:00.000</StartTime><EndTime>18:00:00.000</EndTime><Interval>60</Interval>" +
           extra + "</o>";
}

// The name serves as both opening and closing tag, so it must be the element name the job file
// uses for that mail, here SuccessMail.
std::string MailElement(const std::string& name, const std::string& subject) {
    return "<" + name + "><Enabled>1</Enabled><Subject>" + subject +
           "</Subject><Recipient>admin@example.org</Recipient><Sender>cron@example.org</Sender>"
           "<Attachments Count=\"0\" /></" +
           name + ">";
}

// Goes the whole way through files: a job file written as text is loaded, one timer tick runs both
// jobs, and the results are read back from the log file, the SMTP server and the saved job file.
TEST(HeadlessRun, JobFileRunsToLogMailsAndSavedFile) {
    ASSERT_EQ(SmtpSink().Error(), "");
    QTemporaryDir dir;
    // Must come before JobFilePath() and DataFilePath(), whose folder follows from the program
    // file.
    SetProgramFileForTests(dir.filePath("velmorCron").toStdString());
    // The clock never moves, so each log line carries 09:30:00,000 and LastRun can be compared
    // exactly.
    TManualClock clock(EncodeDateTime(2007, 3, 5, 9, 30)); // a Monday inside the window
    TClockOverride useClock(clock);
    WriteFile(JobFilePath(), "<data PropFormat=\"node\"><TJobStorage><SmtpHost>" + SmtpSink().Host() +
                                 "</SmtpHost><JobList>" +
                                 JobElement("Sicherung", "-c &apos;echo kopiert; exit 0&apos;",
                                            MailElement("SuccessMail", "Sicherung gelaufen")) +
                                 JobElement("Bericht", "-c &apos;exit 3&apos;", "") +
                                 "</JobList></TJobStorage></data>");

    TJobStorage storage;
    storage.Load();
    ASSERT_TRUE(storage.LoadComplete());
    // The server is shared by the whole test program and may already hold mails, so only the
    // difference counts.
    const int before = SmtpSink().MessageCount();
    {
        TScheduler scheduler(storage);
        scheduler.SetSchedulerActive(true);
        scheduler.tiWatchdogTimer();
        // No single condition is enough: Pending() is also 0 before the mail is queued, and a job
        // can have ended while its mail is still on the way.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !storage.JobList().Items(0)->IsRunning() && !storage.JobList().Items(1)->IsRunning() &&
                       scheduler.EventLog().Count() >= 7 && scheduler.Mailer().Pending() == 0;
            },
            20000));
    }

    const std::string log = ReadFile(DataFilePath(".log"));
    // Each line is searched for on its own, because the two jobs run side by side and their
    // entries may interleave.
    for (const char* line :
         {"05.03.2007 09:30:00,000 [INFO] Aufgabenplaner aktiviert.\r\n",
          "05.03.2007 09:30:00,000 [INFO] Aufgabe \"Sicherung\" gestartet.\r\n",
          "05.03.2007 09:30:00,000 [INFO] Aufgabe \"Bericht\" gestartet.\r\n",
          "05.03.2007 09:30:00,000 [INFO] Aufgabe \"Sicherung\" beendet mit Ergebnis 0\r\n", " > kopiert\r\n",
          // The job counts only 0 as success: its failure stands in the log as an error.
          "05.03.2007 09:30:00,000 [ERR] Aufgabe \"Bericht\" beendet mit Ergebnis 3\r\n",
          "05.03.2007 09:30:00,000 [INFO] Status-Mail wird versendet...\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Equal positions mean at most one match; the loop above has already shown that there is one.
    EXPECT_EQ(log.find("[ERR]"), log.rfind("[ERR]")) << "one error, the failed run's\n" << log;

    // One mail for two runs: "Bericht" has no mail element, so its failure sends nothing.
    ASSERT_EQ(SmtpSink().MessageCount(), before + 1);
    const QJsonObject message = SmtpSink().Message(before + 1);
    EXPECT_EQ(message["headers"].toObject()["Subject"].toString(), "Sicherung gelaufen");
    const QJsonArray body = message["body_lines"].toArray();
    ASSERT_GE(body.size(), 4);
    EXPECT_EQ(body[0].toString(),
              "Die Aufgabe Sicherung wurde am 05.03.2007 um 09:30:00 gestartet und erfolgreich beendet.");
    EXPECT_EQ(body[2].toString(), "Konsolenausgaben:");
    EXPECT_EQ(body[3].toString(), "  > kopiert");

    // A second storage reads the file from disk, so the check covers what was saved and not what
    // the first storage holds in memory.
    TJobStorage saved;
    saved.Load();
    ASSERT_EQ(saved.JobList().Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ToMSecs(saved.JobList().Items(i)->LastRun()), ToMSecs(clock.Now()));
    // The path lies in dir, which is deleted when the test returns, so later tests must not
    // inherit it.
    SetProgramFileForTests("");
}

} // namespace
} // namespace vmc::test
