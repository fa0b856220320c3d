// "Datei > Crontab importieren...": a crontab picked in the window becomes jobs in the list, saved at
// once, and the user sees what was made and which lines stayed out, with their reasons.
#include "test_mainwindow_fixture.h"

#include "vl_fodlg.h"
#include "vmc_paths.h"

#include <QTest>

namespace vmc::test {
namespace {

// Imports one crontab twice through the action, with queued answers taking the place of the file
// picker. The first run must create a job, refuse a line with its reason and save; the second must
// recognise the job it already made.
TEST_F(MainWindowTest, CrontabImportAddsTheJobsSavesThemAndShowsTheOutcome) {
    WriteJobFile({{"Sicherung"}});
    const std::string crontab = Path("crontab");
    // The second line runs at 0, 5, 10, 15 and 20 o'clock. From 20 to midnight are 4 hours, not 5,
    // so a fixed interval cannot express it.
    WriteFile(crontab, "0 6 * * 1-5 /usr/local/bin/bericht\n0 */5 * * * /usr/local/bin/spiegeln\n");
    Open();
    TvmPickerRequest seen;
    // The answer must be queued before the trigger, which asks for the file.
    TvmPickerAnswers::Queue([&](const TvmPickerRequest& request) {
        seen = request;
        return std::optional<QString>(QString::fromStdString(crontab));
    });
    const TNextDialog outcome(anOk);
    Actions().acFileCrontabImport->trigger();
    EXPECT_EQ(seen.Kind, TvmPickerRequest::pkFile);
    EXPECT_EQ(seen.Title, "Crontab importieren");
    ASSERT_TRUE(outcome.Seen());
    EXPECT_EQ(outcome.Text().toStdString(),
              "1 Aufgabe angelegt, 0 schon vorhanden, 1 Zeile nicht übernommen.\n\n"
              "Zeile 1: \"/usr/local/bin/bericht\", werktäglich um 06:00 Uhr jede Woche: /bin/sh -c "
              "'/usr/local/bin/bericht'\n\n"
              "Zeile 2: nicht übernommen, der Abstand der Läufe geht nicht in dem Tag auf; velmorCron liefe "
              "nach Mitternacht im Abstand weiter statt zur ersten Zeit des Tages: 0 */5 * * * "
              "/usr/local/bin/spiegeln");
    ASSERT_EQ(Jobs().Count(), 2);
    EXPECT_EQ(RowOrder().size(), 2u) << "the new job has its row";
    // The file is polled for up to 5 seconds, so the write need not be finished when trigger
    // returns.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ReadFile(JobFilePath()).find("/usr/local/bin/bericht") != std::string::npos; }, 5000))
        << "saved at once";

    const TNextDialog second(anOk);
    TvmPickerAnswers::Queue(QString::fromStdString(crontab));
    Actions().acFileCrontabImport->trigger();
    EXPECT_TRUE(second.Text().startsWith("0 Aufgaben angelegt, 1 schon vorhanden"))
        << second.Text().toStdString();
    // Still the original job and the imported one.
    EXPECT_EQ(Jobs().Count(), 2);
}

} // namespace
} // namespace vmc::test
