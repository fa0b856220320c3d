// The history page in the main window: its place beside the lists, the export command, and a picture of
// a week of runs for the documentation, with the table of runs and the output of the chosen one.
#include "test_mainwindow_fixture.h"

#include "vl_fodlg.h"
#include "vmc_historypage.h"
#include "vmc_joblist.h"
#include "vmc_runhistory.h"
#include "vmc_runtable.h"
#include "vmc_scheduler.h"
#include "vmc_timeline.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <random>

namespace vmc::test {
namespace {

TEST_F(MainWindowTest, ExportCommandShowsTheHistoryPageAndAsksForAFileToWrite) {
    Open();
    TvmPickerRequest seen;
    // The answer is queued before the command runs, because the picker asks for it during the
    // trigger. Returning nullopt means that no file was chosen, and the request is copied out so
    // it can be checked afterwards.
    TvmPickerAnswers::Queue([&](const TvmPickerRequest& request) {
        seen = request;
        return std::nullopt;
    });
    Actions().acFileHistoryExport->trigger();
    EXPECT_EQ(Window().Pages().currentWidget()->objectName(), "tsHistory");
    EXPECT_EQ(seen.Kind, TvmPickerRequest::pkSaveFile);
    EXPECT_EQ(seen.Title, "Verlauf exportieren");
}

TEST_F(MainWindowTest, JobChosenInTheHistoryIsSelectedInTheJobList) {
    WriteJobFile({{"Logrotate"}, {"Sicherung"}});
    Open();
    THistoryPage& page = Window().History();
    QSignalSpy requests(&page, &THistoryPage::RangeRequested);
    Window().Pages().setCurrentIndex(2);
    // Showing the page, which has index 2, emits one request whose arguments are the start and the
    // end of the range in that order.
    ASSERT_EQ(requests.size(), 1);
    TRunRecord run;
    run.FTitle = "Sicherung";
    run.FEndUtc = requests.last()[1].toDateTime();
    run.FStartUtc = run.FEndUtc.addSecs(-600);
    page.SetRuns(requests.last()[0].toDateTime(), requests.last()[1].toDateTime(), {run});
    // The only run makes the only row, so row 0 is "Sicherung"; the window has to find that title
    // at index 1 of the job list, behind "Logrotate".
    page.Timeline().SelectRow(0);
    EXPECT_EQ(Window().SelectedJobIndex(), 1);
    EXPECT_TRUE(Actions().acJobExecute->isEnabled());
}

// A run that ends while the page is shown joins the table and the timeline at once, and a zoomed timeline
// stays where it is.
TEST_F(MainWindowTest, ARunThatEndsJoinsTheHistoryPageWithoutARefresh) {
    WriteJobFile({{"Echo", true, "/bin/sh", "-c \"echo erste; echo zweite\""}});
    Open();
    // WriteJobFile has no setting for captured output, so it is switched on in the loaded job
    // before the run starts.
    Jobs().Items(0)->CaptureOutput = true;
    THistoryPage& page = Window().History();
    QSignalSpy loaded(&Window().Scheduler().History(), &TRunHistory::RunsLoaded);
    Window().Pages().setCurrentIndex(2);
    // The first load has to be over before the run starts, so that the row awaited below comes
    // from the ended run and not from that load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }));
    page.Timeline().ZoomAt(page.Timeline().Scale().FLeft + page.Timeline().Scale().FWidth / 2, 8);
    const TTimeScale zoomed = page.Timeline().Scale();

    Window().JobList().SelectJob(0);
    Actions().acJobExecute->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.RunTable().model()->rowCount() == 1; }));
    EXPECT_EQ(page.RunTable().model()->index(0, rcTitle).data().toString(), "Echo");
    EXPECT_EQ(page.RunTable().model()->index(0, rcResult).data().toString(), "OK");
    EXPECT_EQ(page.Timeline().Rows().Count(), 1);
    EXPECT_EQ(page.Timeline().Scale().FFromMs, zoomed.FFromMs);
    EXPECT_EQ(page.Timeline().Scale().FToMs, zoomed.FToMs);
    page.RunTable().setCurrentIndex(page.RunTable().model()->index(0, rcTitle));
    EXPECT_TRUE(page.Output().toPlainText().startsWith("erste")) << page.Output().toPlainText().toStdString();
}

// A week as a small office server has it: nightly jobs, one of them slower every night and failing last
// night, a database dump that once ran out of time, mail fetched every half hour with an outage, a check
// that could not start once and a synchronisation the user aborted.
class TWeekOfRuns {
public:
    // The job times below are wall-clock times, so the end of the range is kept in local time and
    // Add turns each start back into UTC.
    explicit TWeekOfRuns(const QDateTime& toUtc) : FTo(toUtc.toLocalTime()) {}

    QVector<TRunRecord> Runs() {
        // Seven days back from a time within a day touch eight calendar dates, hence 7 down to 0;
        // Add drops the runs that fall outside at both ends.
        for (int day = 7; day >= 0; --day) {
            const QDate date = FTo.date().addDays(-day);
            // Each night takes three minutes longer: 18 minutes on day 7, 39 minutes on day 0,
            // which is also the only one with exit code 23.
            Add("Sicherung Server", date, QTime(2, 0), (18 + 3 * (7 - day)) * 60, day == 0 ? 23 : 0);
            // Day 4 takes the full 3600 seconds and is marked as killed through -2; the other
            // nights take 240 to 360 seconds.
            Add("Datenbank-Dump", date, QTime(3, 30), day == 4 ? 3600 : 240 + Spread(120), day == 4 ? -2 : 0);
            Add("Logrotate", date, QTime(0, 0), 2);
            for (int hour = 0; hour < 24; hour += 6)
                Add("Zertifikate prüfen", date, QTime(hour, 15), 3, day == 2 && hour == 12 ? -5 : 0);
            for (int hour = 8; hour <= 20; hour += 2)
                Add("Fotos synchronisieren", date, QTime(hour, 5), 120 + Spread(360),
                    day == 3 && hour == 14 ? 259 : 0);
            // The half-hours from 14:00 to 16:30 on day 5 fail, which makes six failed runs in a
            // row.
            for (int minute = 0; minute < 24 * 60; minute += 30)
                Add("Mails abrufen", date, QTime(minute / 60, minute % 60), 20 + Spread(20),
                    day == 5 && minute >= 14 * 60 && minute < 17 * 60 ? 1 : 0);
            if (date.dayOfWeek() == Qt::Monday)
                Add("Wochenbericht versenden", date, QTime(7, 0), 45);
        }
        return FRuns;
    }

private:
    // Both bounds are included. The fixed seed repeats the same lengths in each test run, and an
    // added call shifts the draws after it.
    int Spread(int seconds) { return std::uniform_int_distribution<int>(0, seconds)(FRandom); }

    void Add(const QString& title, const QDate& date, const QTime& time, int seconds, int exitCode = 0) {
        TRunRecord run;
        run.FTitle = title;
        run.FStartUtc = QDateTime(date, time).toUTC();
        run.FEndUtc = run.FStartUtc.addSecs(seconds);
        run.FExitCode = exitCode;
        run.FKilled = exitCode == -2;
        run.FAborted = exitCode == 259;
        run.FProgram = "/usr/local/bin/" + QString(title).replace(' ', '-').toLower();
        run.FMail = exitCode == 0 ? "nicht verlangt" : "gesendet";
        if (exitCode == 23)
            run.FFirstOutput =
                "sending incremental file list\n"
                "rsync: [sender] send_files failed to open \"/srv/daten/db.lock\": Permission denied (13)\n"
                "rsync error: some files/attrs were not transferred (code 23)\n";
        // A run is kept only if it lies wholly inside the seven days, so one still going at the
        // end of the range is left out.
        if (run.FEndUtc <= FTo.toUTC() && run.FStartUtc >= FTo.toUTC().addDays(-7))
            FRuns << run;
    }

    QDateTime FTo;
    std::mt19937 FRandom{7};
    QVector<TRunRecord> FRuns;
};

TEST_F(MainWindowTest, PictureOfAWeekOnTheHistoryPage) {
    Open();
    Window().resize(1200, 860);
    THistoryPage& page = Window().History();
    QSignalSpy requests(&page, &THistoryPage::RangeRequested);
    Window().Pages().setCurrentIndex(2);
    page.RangeChoice().setCurrentText("7 Tage");
    ASSERT_FALSE(requests.isEmpty());
    // The last request counts, since showing the page already asked for the range it had before
    // the choice.
    const QDateTime from = requests.last()[0].toDateTime();
    const QDateTime to = requests.last()[1].toDateTime();
    EXPECT_EQ(from.secsTo(to), 7 * 24 * 3600);
    page.SetRuns(from, to, TWeekOfRuns(to).Runs());
    page.Timeline().SelectRow(page.Timeline().Rows().RowOf("Sicherung Server"));
    ASSERT_EQ(page.Timeline().Rows().Count(), 7);
    ASSERT_GE(page.ChosenRun(), 0) << "the job's latest run is chosen in the table";
    EXPECT_TRUE(page.Output().toPlainText().contains("rsync error"));

    // Saving a picture does not create folders, so this one is made first.
    QDir().mkpath(VMC_SCREENSHOT_DIR);
    const QString path = QString(VMC_SCREENSHOT_DIR) + "/history.png";
    EXPECT_TRUE(Window().grab().save(path)) << path.toStdString();
}

} // namespace
} // namespace vmc::test
