// The history page on its own: the rows and bars the timeline shows for given runs, pointing at a bar,
// zooming, the span it asks for, the durations of the selected job, and the export.
#include "case_name.h"
#include "test_files.h"
#include "test_timezone.h"
#include "text_contrast.h"
#include "vl_fodlg.h"
#include "vmc_clock.h"
#include "vmc_duration.h"
#include "vmc_durationchart.h"
#include "vmc_historypage.h"
#include "vmc_logrows.h"
#include "vmc_runcsv.h"
#include "vmc_runtable.h"
#include "vmc_runtips.h"
#include "vmc_timeaxis.h"
#include "vmc_timeline.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace vmc;
using vmc::test::TNamedCase;

namespace {

// Monday, 12 January 2026, 12:00 in Berlin, winter time: 11:00 UTC.
const QDateTime NowUtc(QDate(2026, 1, 12), QTime(11, 0), Qt::UTC);

// The start is counted back from NowUtc, so a negative minutesBeforeNow puts the run after it: -5
// with 60 seconds runs from 11:05 to 11:06 UTC. The program path is the title in lower case, which
// the filter tests rely on. No job id is set, and the tests then expect the title itself as the
// row's key.
TRunRecord MakeRun(const QString& title, int minutesBeforeNow, int durationSeconds, int exitCode = 0) {
    TRunRecord run;
    run.FTitle = title;
    run.FProgram = "/usr/local/bin/" + title.toLower();
    run.FStartUtc = NowUtc.addSecs(-60 * int64_t{minutesBeforeNow});
    run.FEndUtc = run.FStartUtc.addSecs(durationSeconds);
    run.FExitCode = exitCode;
    return run;
}

class HistoryPageTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the spy is listening before show() and
    // catches the request of the first showing. Showing the page earlier would leave Answer
    // without a request to take.
    HistoryPageTest() {
        FPage.resize(1000, 700);
        FPage.show();
    }

    // Shows the page's own request answered with the runs.
    void Answer(const QVector<TRunRecord>& runs) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(FRequests.isEmpty());
        // The newest request is taken out of the spy and its span handed back unchanged, because
        // the page drops runs that come for a span it did not ask for last. Older requests stay in
        // the list, so each call needs a request of its own.
        const QList<QVariant> request = FRequests.takeLast();
        FPage.SetRuns(request[0].toDateTime(), request[1].toDateTime(), runs);
    }

    TTimelineView& Timeline() { return FPage.Timeline(); }
    // The row is given apart from the bar, so that a test can also point at the bar's column in
    // another job's row.
    QPoint Centre(const TTimelineBar& bar, int row) {
        return {(bar.FLeft + bar.FRight) / 2, Timeline().RowRect(row).center().y()};
    }

    // Members are built in this order and destroyed in reverse: the zone and the manual clock are
    // in place before the page asks for its first span, and stay until the page is gone. The
    // clock's 12:00 is Berlin time and so the same moment as NowUtc.
    test::TTimeZone FBerlin{"Europe/Berlin"};
    TManualClock FClock{EncodeDateTime(2026, 1, 12, 12, 0)};
    TClockOverride FClockOverride{FClock};
    THistoryPage FPage;
    QSignalSpy FRequests{&FPage, &THistoryPage::RangeRequested};
};

// Jobs are told apart by their ids: two jobs with one title have a row each, and a renamed job keeps its
// row; choosing a row names the job by its id.
TEST_F(HistoryPageTest, EachJobHasARowOfItsOwnEvenBesideItsNamesake) {
    const auto of = [](TRunRecord run, const QString& id) {
        run.FJobId = id;
        return run;
    };
    // Three runs carry id-a, one of them under another title, and one carries id-b under the
    // shared title. Grouping by title would give rows of three and one as well, but with the wrong
    // runs in them, hence the check of the keys.
    Answer({of(MakeRun("Sicherung", 600, 60), "id-a"), of(MakeRun("Sicherung", 500, 60, 2), "id-b"),
            of(MakeRun("Alte Sicherung", 400, 60), "id-a"), of(MakeRun("Sicherung", 300, 60), "id-a")});
    const TTimelineRows& rows = Timeline().Rows();
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_EQ(rows.Row(0).FKey, "id-a");
    EXPECT_EQ(rows.Row(0).Count(), 3) << "the run under its former title belongs to it";
    EXPECT_EQ(rows.Row(1).FKey, "id-b");
    EXPECT_EQ(rows.Row(1).Count(), 1);
    // The spy starts after the answer, so that it counts nothing but the selection below.
    QSignalSpy chosen(&FPage, &THistoryPage::JobSelected);
    Timeline().SelectRow(1);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toString(), "id-b");
}

TEST_F(HistoryPageTest, EveryChoiceAsksForItsSpanUpToNow) {
    ASSERT_EQ(FRequests.size(), 1) << "the first showing asks for the runs";
    // Each caption differs from the one before it, since a combo box reports no change when it is
    // set to the text it already shows.
    const std::pair<QString, int> choices[] = {{"7 Tage", 7 * 24}, {"30 Tage", 30 * 24}, {"24 Stunden", 24}};
    for (const auto& [caption, hours] : choices) {
        SCOPED_TRACE(caption.toStdString());
        FPage.RangeChoice().setCurrentText(caption);
        // One request is left over from before and one is new. Removing the older at the end of
        // the round keeps this count at two for every choice.
        ASSERT_EQ(FRequests.size(), 2);
        EXPECT_EQ(FRequests.last()[1].toDateTime(), NowUtc);
        EXPECT_EQ(FRequests.last()[0].toDateTime(), NowUtc.addSecs(-3600 * int64_t{hours}));
        FRequests.removeFirst();
    }
}

TEST_F(HistoryPageTest, OneRowPerJobInTitleOrderWithABarPerRunInItsOutcome) {
    // The lower-case "abrufen" is expected before "Sicherung", although small letters come after
    // capitals by character code: the title order ignores case.
    Answer({MakeRun("Sicherung", 600, 1800), MakeRun("abrufen", 300, 60, 3), MakeRun("Sicherung", 120, 900),
            MakeRun("Zertifikate", 60, 5)});
    const TTimelineRows& rows = Timeline().Rows();
    ASSERT_EQ(rows.Count(), 3);
    EXPECT_EQ(rows.Row(0).FTitle, "abrufen");
    EXPECT_EQ(rows.Row(1).FTitle, "Sicherung");
    EXPECT_EQ(rows.Row(2).FTitle, "Zertifikate");

    const std::vector<TTimelineBar> bars = Timeline().BarsOf(1);
    ASSERT_EQ(bars.size(), 2u);
    const TTimeScale scale = Timeline().Scale();
    EXPECT_NEAR(bars[0].FLeft, scale.X(NowUtc.addSecs(-600 * 60).toMSecsSinceEpoch()), 1);
    // The run starts 600 minutes before now and lasts 1800 seconds, which is 30 minutes, so it
    // ends 570 minutes before now.
    EXPECT_NEAR(bars[0].FRight, scale.X(NowUtc.addSecs(-570 * 60).toMSecsSinceEpoch()), 1);
    EXPECT_EQ(bars[0].FResult, rrOk);
    EXPECT_EQ(Timeline().BarsOf(0).at(0).FResult, rrFailed);
    // On a span of one day even 1000 pixels give 5 seconds only about 0.06 of a pixel, so the
    // width has to come from the minimum and not from the scale.
    EXPECT_GE(Timeline().BarsOf(2).at(0).FRight - Timeline().BarsOf(2).at(0).FLeft, MinBarWidth)
        << "a run of seconds stays visible";

    const TRunRecord* pointed = Timeline().RunAt(Centre(bars[1], 1));
    ASSERT_NE(pointed, nullptr);
    EXPECT_EQ(pointed->FStartUtc, NowUtc.addSecs(-120 * 60));
    // This is the latest run of the row, so to the right of its 15 minutes there is only empty
    // space, where RunAt gives null and not the nearest run.
    EXPECT_EQ(Timeline().RunAt(Centre(bars[1], 1) + QPoint(40, 0)), nullptr);
    EXPECT_EQ(Timeline().RunAt(Centre(bars[1], 2)), nullptr) << "another job's row";
}

TEST_F(HistoryPageTest, RunsSharingAPixelBecomeOneBarShowingTheWorstOutcome) {
    // The one timed-out run is the 17th of 30, neither the first nor the last, so a bar that took
    // its outcome from either end of its group would fail. The two later runs stand five minutes
    // apart and must not inherit the worst outcome of the group before them.
    QVector<TRunRecord> runs;
    for (int seconds = 1; seconds <= 30; ++seconds)
        runs << MakeRun("Abruf", 60, seconds, seconds == 17 ? -2 : 0); // all start in one pixel column
    runs << MakeRun("Abruf", 30, 1);
    runs << MakeRun("Abruf", 25, 1);
    Answer(runs);
    const std::vector<TTimelineBar> bars = Timeline().BarsOf(0);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].FResult, rrTimedOut);
    EXPECT_EQ(bars[1].FResult, rrOk) << "the runs after the failure keep their own colour";
    EXPECT_EQ(bars[2].FResult, rrOk);
}

// A run of the last minutes lies at the now line, the right end of the span: its bar stays as wide as any
// other and reaches past the line, where it can be seen and pointed at.
TEST_F(HistoryPageTest, RunOfTheLastMinuteIsSeenBesideTheNowLine) {
    Answer({MakeRun("Fehler", 1, 2, 3)});
    const std::vector<TTimelineBar> bars = Timeline().BarsOf(0);
    ASSERT_EQ(bars.size(), 1u);
    const TTimeScale scale = Timeline().Scale();
    EXPECT_GE(bars[0].FRight - bars[0].FLeft, MinBarWidth);
    EXPECT_GT(bars[0].FRight, scale.FLeft + scale.FWidth);
    // The check above puts the right edge beyond the scale, so the column just inside that edge
    // lies at or past the scale's end. RunAt must therefore go by the widened bar and not by the
    // run's times.
    const TRunRecord* pointed =
        Timeline().RunAt(QPoint(bars[0].FRight - 1, Timeline().RowRect(0).center().y()));
    ASSERT_NE(pointed, nullptr);
    EXPECT_EQ(pointed->FExitCode, 3);
}

TEST_F(HistoryPageTest, ToolTipNamesStartDurationOutcomeAndFirstOutput) {
    // 90 minutes before 11:00 UTC is 09:30 UTC, shown as 10:30 in Berlin, and 125 seconds are 2
    // min 05 s. The output's CR LF becomes a plain line feed in the tip, and the line break at its
    // end is dropped.
    TRunRecord run = MakeRun("Sicherung", 90, 125, 3);
    run.FFirstOutput = "rsync: Verbindung <abgelehnt>\r\nnoch eine Zeile\n";
    EXPECT_EQ(RunToolTip(run),
              "Sicherung\nStart: 12.01.2026 10:30:00\nDauer: 2 min 05 s\nErgebnis: Fehler (3)\n\n"
              "rsync: Verbindung <abgelehnt>\nnoch eine Zeile");

    Answer({run});
    const QPoint at = Centre(Timeline().BarsOf(0).at(0), 0);
    // The event is sent straight to the viewport, so no hover delay has to pass. RunToolTip above
    // keeps the angle brackets as they are; the tip the widget shows must have them escaped,
    // because Qt takes a tool tip that looks like markup for rich text.
    QHelpEvent help(QEvent::ToolTip, at, Timeline().viewport()->mapToGlobal(at));
    QApplication::sendEvent(Timeline().viewport(), &help);
    EXPECT_TRUE(QToolTip::text().contains("Fehler (3)")) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains("&lt;abgelehnt&gt;")) << "output is shown as text, never as markup";
}

// A title typed with a line break stays on its row's one line, the break shown as its symbol, as the lists
// show it: drawn on two lines its first line would be cut off.
TEST_F(HistoryPageTest, ATitleWithALineBreakIsDrawnOnOneLineWithItsSymbol) {
    ASSERT_FALSE(FRequests.isEmpty());
    // The request is read and left in the spy, because the same span is answered anew for each
    // title.
    const QList<QVariant> request = FRequests.last();
    // Shows a single run under the given title and returns a picture of the left 160 pixels of its
    // row. Start and length are the same for each call, so two pictures can differ only through
    // the title.
    const auto titleArea = [&](const QString& title) {
        FPage.SetRuns(request[0].toDateTime(), request[1].toDateTime(), {MakeRun(title, 60, 10)});
        const QRect row = Timeline().RowRect(0);
        return Timeline().viewport()->grab(QRect(row.topLeft(), QSize(160, row.height()))).toImage();
    };
    EXPECT_EQ(titleArea("Sicherung\nHeute"), titleArea("Sicherung\u240AHeute"));
    // Guards the comparison above, which would also hold if everything from the break on were
    // missing from both pictures.
    EXPECT_NE(titleArea("Sicherung\nHeute"), titleArea("Sicherung"));
    EXPECT_TRUE(RunToolTip(MakeRun("Sicherung\nHeute", 60, 10)).startsWith("Sicherung\u240AHeute\nStart: "));
}

// Under a light and a dark palette the titles can be read on every row: the selected one, the others,
// and those on the alternate colour.
TEST_F(HistoryPageTest, TitlesCanBeReadOnEveryRowUnderLightAndDarkPalettes) {
    ASSERT_FALSE(FRequests.isEmpty());
    // One request serves both palettes: its span stays the one the page last asked for, so it can
    // be answered again in each round.
    const QList<QVariant> request = FRequests.last();
    for (const test::TPaletteCase& c : test::PaletteCases) {
        SCOPED_TRACE(c.Name);
        const test::TAppPalette palette(c.Dark);
        QTest::qWait(0); // the shown page takes the new palette from the event loop
        FPage.SetRuns(
            request[0].toDateTime(), request[1].toDateTime(),
            {MakeRun("Abgleich", 60, 10), MakeRun("Bericht", 60, 10), MakeRun("Sicherung", 60, 10)});
        Timeline().SelectRow(1);
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            const QRect rect = Timeline().RowRect(row);
            // The grabbed picture starts at the row's corner, so the area to measure is given from
            // 0, 0 and not in viewport coordinates.
            const test::TMeasuredText title = test::MeasureText(
                Timeline().viewport()->grab(QRect(rect.topLeft(), QSize(120, rect.height()))).toImage(),
                QRect(0, 0, 120, rect.height()));
            EXPECT_GE(title.Contrast, MinTextContrast) << title;
        }
    }
}

TEST_F(HistoryPageTest, WheelZoomsAroundThePointerAndDoubleClickShowsAllAgain) {
    Answer({MakeRun("Sicherung", 600, 1800)});
    const TTimeScale before = Timeline().Scale();
    // A quarter of the way across, not the middle: a zoom that kept the centre in place would pass
    // in the middle even if it ignored the pointer.
    const int x = before.FLeft + before.FWidth / 4;
    const int64_t under = before.MsAt(x);
    const QPoint at(x, Timeline().RowRect(0).center().y());
    // Qt counts 120 for one notch of a common wheel, so 240 is two notches.
    QWheelEvent wheel(at, Timeline().viewport()->mapToGlobal(at), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Timeline().viewport(), &wheel);
    const TTimeScale zoomed = Timeline().Scale();
    // Each notch narrows the view by 1.25, and two notches by 1.25 * 1.25 = 1.5625.
    EXPECT_NEAR(static_cast<double>(zoomed.FToMs - zoomed.FFromMs) / (before.FToMs - before.FFromMs),
                1 / 1.5625, 0.001);
    EXPECT_NEAR(zoomed.MsAt(x), under, zoomed.MsPerPixel());
    // Qt may lay out the scroll bar only once the event loop runs, so the check waits for it and
    // does not look just once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Timeline().horizontalScrollBar()->isVisible(); }))
        << "the zoomed view scrolls along the span";

    QTest::mouseDClick(Timeline().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Timeline().Scale().FFromMs, before.FFromMs);
    EXPECT_EQ(Timeline().Scale().FToMs, before.FToMs);
}

TEST_F(HistoryPageTest, ManyRowsScroll) {
    // The numbers are padded to three digits, so that title order is number order and row 99 is
    // "Aufgabe 099". Without the padding "Aufgabe 10" would come before "Aufgabe 2".
    QVector<TRunRecord> runs;
    for (int job = 0; job < 100; ++job)
        runs << MakeRun(QStringLiteral("Aufgabe %1").arg(job, 3, 10, QLatin1Char('0')), 60, 60);
    Answer(runs);
    QScrollBar* bar = Timeline().verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    const QPoint bottom(10, Timeline().viewport()->height() - 2);
    EXPECT_LT(Timeline().RowAt(bottom), 99);
    bar->setValue(bar->maximum());
    EXPECT_EQ(Timeline().RowAt(bottom), 99);
    EXPECT_GT(Timeline().RowAt({10, Timeline().viewport()->height() / 2}), 50)
        << "the first rows left the view";
}

TEST_F(HistoryPageTest, StaleAnswerIsLeftOutAndNewRunsJoinTheirRow) {
    // Seven days are not the span the page asked for, so this answer must leave the rows empty.
    // The page's own request is still in the spy for the Answer that follows.
    FPage.SetRuns(NowUtc.addDays(-7), NowUtc, {MakeRun("alt", 60, 60)});
    EXPECT_EQ(Timeline().Rows().Count(), 0);
    Answer({MakeRun("Sicherung", 120, 60)});
    // This run starts five minutes after now and lasts one, so it ends at six minutes. The run
    // added next ends at one and a half minutes and must not pull the end of the span back.
    FPage.AddRun(MakeRun("Sicherung", -5, 60));
    FPage.AddRun(MakeRun("neu", -1, 30, 2));
    ASSERT_EQ(Timeline().Rows().Count(), 2);
    EXPECT_EQ(Timeline().BarsOf(Timeline().Rows().RowOf("Sicherung")).size(), 2u);
    EXPECT_EQ(Timeline().ToMs(), NowUtc.addSecs(6 * 60).toMSecsSinceEpoch())
        << "now moves with the latest end";
    // The view is not zoomed here, so it grows with the span to the new end.
    EXPECT_EQ(Timeline().Scale().FToMs, Timeline().ToMs());
}

// Step after step, in and out, near the middle and near the ends, the moment under the pointer stays
// under it (up to a pixel), as long as the view need not stop at an end of the span.
TEST_F(HistoryPageTest, EveryWheelStepKeepsTheMomentUnderThePointer) {
    Answer({MakeRun("Abruf", 600, 60)});
    struct TStep {
        double Share; // where the pointer is, across the bars' columns
        int Delta;
    };
    // At 1.25 for each 120, the notches add up to 3, 5, 6, 5, 9 and 7 over the steps. The view
    // thus stays zoomed by at least three notches, even after the steps outwards, and does not get
    // back to the whole span, where the moment could no longer be held under the pointer.
    const TStep steps[] = {{0.5, 360}, {0.9, 240}, {0.1, 120}, {0.3, -120}, {0.7, 480}, {0.5, -240}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(testing::Message() << step.Share << " " << step.Delta);
        const TTimeScale before = Timeline().Scale();
        const int x = before.FLeft + static_cast<int>(step.Share * before.FWidth);
        const int64_t under = before.MsAt(x);
        const QPoint at(x, Timeline().RowRect(0).center().y());
        QWheelEvent wheel(at, Timeline().viewport()->mapToGlobal(at), {}, {0, step.Delta}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Timeline().viewport(), &wheel);
        const TTimeScale after = Timeline().Scale();
        // A wheel step that did nothing would keep the moment in place too, so the change of the
        // span is checked first.
        EXPECT_NE(after.FToMs - after.FFromMs, before.FToMs - before.FFromMs);
        EXPECT_NEAR(static_cast<double>(after.MsAt(x)), static_cast<double>(under), after.MsPerPixel());
    }
}

// A run that ends while the user looks at a zoomed part leaves that part where it is, at the span's end
// as well; "Aktualisieren" keeps the zoom, and a view at the end stays at the new end. Another span is
// shown whole.
TEST_F(HistoryPageTest, NewRunsAndRefreshKeepTheZoomedView) {
    Answer({MakeRun("Sicherung", 600, 60), MakeRun("Sicherung", 300, 60)});
    // Zooming by 4 around the middle leaves the part from 3/8 to 5/8 of the span, clear of both
    // ends. The run added next ends three minutes after now and moves the span's end, but not this
    // view.
    Timeline().ZoomAt(Timeline().Scale().FLeft + Timeline().Scale().FWidth / 2, 4);
    const TTimeScale zoomed = Timeline().Scale();
    FPage.AddRun(MakeRun("Sicherung", -2, 60));
    EXPECT_EQ(Timeline().Scale().FFromMs, zoomed.FFromMs);
    EXPECT_EQ(Timeline().Scale().FToMs, zoomed.FToMs);
    EXPECT_EQ(FPage.RunTable().model()->rowCount(), 3) << "the table has the new run at once";

    QTreeView& table = FPage.RunTable();
    table.sortByColumn(rcStart, Qt::AscendingOrder);
    // By start the rows are the runs 600 and 300 minutes before now and the one after it, so row 1
    // is the run 300 minutes before now. The refresh replaces all runs, and the choice has to find
    // that same run among the new ones.
    table.setCurrentIndex(table.model()->index(1, rcTitle));

    // Moves the manual clock on by ten minutes, so that the refresh asks for a span with a later
    // start and a later end.
    FClock.Sleep(10 * 60'000);
    FPage.findChild<QPushButton*>("btVerlaufAktualisieren")->click();
    Answer({MakeRun("Sicherung", 600, 60), MakeRun("Sicherung", 300, 60), MakeRun("Sicherung", -2, 60)});
    EXPECT_EQ(Timeline().Scale().FFromMs, zoomed.FFromMs) << "the same moments, still in the span";
    EXPECT_EQ(Timeline().Scale().FToMs, zoomed.FToMs);
    EXPECT_EQ(table.currentIndex().row(), 1) << "the chosen run stays chosen";
    EXPECT_EQ(table.currentIndex().siblingAtColumn(rcStart).data().toString(),
              LocalTimeText(NowUtc.addSecs(-300 * 60)));

    // Now the view ends exactly where the span ends, which is the case the next steps tell apart:
    // a new run leaves such a view alone, a refresh takes it along.
    Timeline().horizontalScrollBar()->setValue(Timeline().horizontalScrollBar()->maximum());
    ASSERT_EQ(Timeline().Scale().FToMs, Timeline().ToMs());
    const int64_t span = Timeline().Scale().FToMs - Timeline().Scale().FFromMs;
    // The run starts 12 minutes after NowUtc, while the span ended at 10 after the refresh. The
    // span grows to the run's end and the view keeps its own end at 10 minutes.
    FPage.AddRun(MakeRun("Abruf", -12, 30));
    EXPECT_EQ(Timeline().Scale().FToMs, NowUtc.addSecs(10 * 60).toMSecsSinceEpoch())
        << "the shown part stays where it was, though the run ends after it";
    // The added run has left the view short of the span's end, so it is scrolled there again
    // before the second refresh.
    Timeline().horizontalScrollBar()->setValue(Timeline().horizontalScrollBar()->maximum());
    FClock.Sleep(5 * 60'000);
    FPage.findChild<QPushButton*>("btVerlaufAktualisieren")->click();
    Answer({MakeRun("Sicherung", 300, 60)});
    EXPECT_EQ(Timeline().Scale().FToMs, Timeline().ToMs()) << "a view at the end follows the end";
    // Following the end shifts the view and must not widen it, so its length is still the one
    // measured before.
    EXPECT_EQ(Timeline().Scale().FToMs - Timeline().Scale().FFromMs, span);

    // A different span is a new question, unlike a refresh of the same one, and so the zoom is
    // given up.
    FPage.RangeChoice().setCurrentText("7 Tage");
    Answer({MakeRun("Sicherung", 300, 60)});
    EXPECT_FALSE(Timeline().Zoomed());
    EXPECT_EQ(Timeline().Scale().FFromMs, Timeline().FromMs());
}

// Three runs that differ in every column.
QVector<TRunRecord> TableRuns() {
    TRunRecord fetch = MakeRun("Abruf", 30, 5);
    fetch.FMail = "gesendet";
    fetch.FFirstOutput = "3 Nachrichten abgeholt\n";
    TRunRecord backup = MakeRun("Sicherung", 120, 600, 3);
    // The attempt is counted from zero here, and the table shows it from one: 1 appears as "2".
    backup.FTrigger = rtRetry;
    backup.FAttempt = 1;
    backup.FMail = "nicht verlangt";
    backup.FFirstOutput = "rsync: Verbindung abgelehnt\n";
    // Mail and first output stay empty, so this run sorts first by mail and brings up the
    // placeholder of the output box. Its program is the only one outside /usr/local/bin, and
    // "acme" occurs in its path but not in its title.
    TRunRecord certs = MakeRun("Zertifikate", 60, 60, ecTimedOut);
    certs.FTrigger = rtRunNow;
    certs.FProgram = "/opt/acme/renew";
    return {fetch, backup, certs};
}

// Reads the model the view shows, so the titles come as filtered and sorted and not in the order
// the runs were given.
QStringList TitlesInTableOrder(QTreeView& table) {
    QStringList titles;
    for (int row = 0; row < table.model()->rowCount(); ++row)
        titles << table.model()->index(row, rcTitle).data().toString();
    return titles;
}

struct TSortCase : TNamedCase {
    TRunColumn Column;
    QStringList Ascending;
};

class RunTableSortTest : public HistoryPageTest, public ::testing::WithParamInterface<TSortCase> {};

// Times, durations and attempts sort by their values, not by their texts ("10 min" before "5 s"); runs
// that are equal in the column keep the order they had.
TEST_P(RunTableSortTest, SortsByTheColumnBothWays) {
    Answer(TableRuns());
    QTreeView& table = FPage.RunTable();
    table.sortByColumn(GetParam().Column, Qt::AscendingOrder);
    EXPECT_EQ(TitlesInTableOrder(table), GetParam().Ascending);
    table.sortByColumn(GetParam().Column, Qt::DescendingOrder);
    // Only the first title is compared, since runs that are equal in the column need not simply
    // swap places when the direction changes. In every case the last title of the ascending order
    // has a value no other run shares.
    EXPECT_EQ(TitlesInTableOrder(table).first(), GetParam().Ascending.last());
}

// For the durations the order is 5, 60 and 600 seconds. By attempt, "Abruf" and "Zertifikate" are
// equal and keep their order, and the retried "Sicherung" follows. By mail the empty text comes
// first, then "gesendet", then "nicht verlangt".
INSTANTIATE_TEST_SUITE_P(
    Columns, RunTableSortTest,
    testing::Values(TSortCase{{"Title"}, rcTitle, {"Abruf", "Sicherung", "Zertifikate"}},
                    TSortCase{{"Start"}, rcStart, {"Sicherung", "Zertifikate", "Abruf"}},
                    TSortCase{{"End"}, rcEnd, {"Sicherung", "Zertifikate", "Abruf"}},
                    TSortCase{{"Duration"}, rcDuration, {"Abruf", "Zertifikate", "Sicherung"}},
                    TSortCase{{"Result"}, rcResult, {"Sicherung", "Abruf", "Zertifikate"}},
                    TSortCase{{"Trigger"}, rcTrigger, {"Zertifikate", "Sicherung", "Abruf"}},
                    TSortCase{{"Attempt"}, rcAttempt, {"Abruf", "Zertifikate", "Sicherung"}},
                    TSortCase{{"Mail"}, rcMail, {"Zertifikate", "Abruf", "Sicherung"}}),
    test::TCaseName());

// Each run is a row with its texts; the result has its outcome's colour and text that can be read on it.
TEST_F(HistoryPageTest, TableShowsEveryRunWithItsTextsAndTheOutcomeColour) {
    Answer(TableRuns());
    QAbstractItemModel& model = *FPage.RunTable().model();
    ASSERT_EQ(model.rowCount(), 3);
    QStringList captions;
    for (int column = 0; column < model.columnCount(); ++column)
        captions << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(captions,
              QStringList({"Aufgabe", "Start", "Ende", "Dauer", "Ergebnis", "Auslöser", "Versuch", "Mail"}));
    // Sorted by title, the failed "Sicherung" is in row 1 between "Abruf" and "Zertifikate"; the
    // index 1 below counts on that.
    FPage.RunTable().sortByColumn(rcTitle, Qt::AscendingOrder);
    QStringList backup;
    for (int column = 0; column < model.columnCount(); ++column)
        backup << model.index(1, column).data().toString();
    EXPECT_EQ(backup,
              QStringList({"Sicherung", "12.01.2026 10:00:00", "12.01.2026 10:10:00", DurationText(600'000),
                           "Fehler (3)", "Wiederholung", "2", "nicht verlangt"}));
    const QColor failed = LogKindColor(ResultColourKind(rrFailed));
    EXPECT_EQ(model.index(1, rcResult).data(Qt::BackgroundRole).value<QColor>(), failed);
    // The background is the same under both palettes, so the text colour is asked for again under
    // each and held against that one background.
    for (const test::TPaletteCase& c : test::PaletteCases) {
        SCOPED_TRACE(c.Name);
        const test::TAppPalette palette(c.Dark);
        EXPECT_GE(ContrastRatio(model.index(1, rcResult).data(Qt::ForegroundRole).value<QColor>(), failed),
                  MinTextContrast);
    }
}

// Shown is expected for the three table runs, and ShownWithNewRuns once "Sicherung" and "Bericht"
// have been added while the filter is still set.
struct TFilterCase : TNamedCase {
    QString Text;
    QStringList Shown;
    QStringList ShownWithNewRuns;
};

class RunTableFilterTest : public HistoryPageTest, public ::testing::WithParamInterface<TFilterCase> {};

TEST_P(RunTableFilterTest, ShowsTheRunsWhoseTitleProgramOrResultHasTheText) {
    Answer(TableRuns());
    FPage.RunTable().sortByColumn(rcTitle, Qt::AscendingOrder);
    QLineEdit* filter = FPage.findChild<QLineEdit*>("edHistoryFilter");
    ASSERT_NE(filter, nullptr);
    filter->insert(GetParam().Text); // as typed; the key clicks of the test library know no umlauts
    EXPECT_EQ(TitlesInTableOrder(FPage.RunTable()), GetParam().Shown);
    // Both new runs succeed and have programs below /usr/local/bin. They therefore join the path
    // case, "Sicherung" also joins the title case, and neither may appear under "FEHLER".
    FPage.AddRun(MakeRun("Sicherung", -1, 60));
    FPage.AddRun(MakeRun("Bericht", -2, 60));
    EXPECT_EQ(TitlesInTableOrder(FPage.RunTable()), GetParam().ShownWithNewRuns)
        << "new runs are filtered and sorted alike";
    filter->clear();
    // Runs the filter hid are still held by the page: the three answered and the two added are
    // back once the text is gone.
    EXPECT_EQ(FPage.RunTable().model()->rowCount(), 5);
}

// "sicher" and "FEHLER" differ in case from the texts they find, so the search must ignore case.
INSTANTIATE_TEST_SUITE_P(
    Texts, RunTableFilterTest,
    testing::Values(TFilterCase{{"Nothing"},
                                "",
                                {"Abruf", "Sicherung", "Zertifikate"},
                                {"Abruf", "Bericht", "Sicherung", "Sicherung", "Zertifikate"}},
                    TFilterCase{{"Title"}, "sicher", {"Sicherung"}, {"Sicherung", "Sicherung"}},
                    TFilterCase{{"Program"}, "acme", {"Zertifikate"}, {"Zertifikate"}},
                    TFilterCase{{"ProgramPath"},
                                "/usr/local/bin/",
                                {"Abruf", "Sicherung"},
                                {"Abruf", "Bericht", "Sicherung", "Sicherung"}},
                    TFilterCase{{"Result"}, "FEHLER", {"Sicherung"}, {"Sicherung"}},
                    TFilterCase{{"ResultOfATimeOut"}, "Zeitüber", {"Zertifikate"}, {"Zertifikate"}},
                    TFilterCase{{"NoRun"}, "Kalender", {}, {}}),
    test::TCaseName());

// The mail's outcome comes after the run's row; the table shows it in the run's line.
TEST_F(HistoryPageTest, TheMailsOutcomeReachesTheRunsLine) {
    // SetMail names a run by its job's id and its start. TableRuns sets no ids, so they are given
    // here before the answer.
    QVector<TRunRecord> runs = TableRuns();
    for (TRunRecord& run : runs)
        run.FJobId = "id-" + run.FTitle;
    Answer(runs);
    QAbstractItemModel& model = *FPage.RunTable().model();
    FPage.RunTable().sortByColumn(rcTitle, Qt::AscendingOrder);
    // Created after the sorting, so that only the changes made by SetMail are counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    FPage.SetMail("id-Sicherung", runs[1].FStartUtc, "gesendet an admin@example.org");
    EXPECT_EQ(model.index(1, rcMail).data().toString(), "gesendet an admin@example.org");
    EXPECT_EQ(changed.size(), 1);
    // One second off is already another run, and so is the right start under another job's id:
    // both parts have to match.
    FPage.SetMail("id-Sicherung", runs[1].FStartUtc.addSecs(1), "eines anderen Laufs");
    FPage.SetMail("id-Kalender", runs[1].FStartUtc, "einer anderen Aufgabe");
    EXPECT_EQ(changed.size(), 1) << "a run the page does not show changes nothing";
}

// The table's chosen run selects its job's row on the timeline and shows its first output; a click on a
// bar chooses that very run, the keys on the timeline the latest run of the row they go to.
TEST_F(HistoryPageTest, TableAndTimelineChooseEachOther) {
    QVector<TRunRecord> runs = TableRuns();
    TRunRecord earlier = MakeRun("Sicherung", 600, 60);
    earlier.FFirstOutput = "Sicherung von gestern\n";
    runs << earlier;
    Answer(runs);
    QTreeView& table = FPage.RunTable();
    table.sortByColumn(rcStart, Qt::AscendingOrder);
    // By start the order is "Sicherung" at 600 and at 120 minutes before now, then "Zertifikate"
    // at 60 and "Abruf" at 30, which makes index 2 "Zertifikate".
    table.setCurrentIndex(table.model()->index(2, rcTitle)); // Zertifikate
    const TTimelineRows& rows = Timeline().Rows();
    EXPECT_EQ(Timeline().SelectedRow(), rows.RowOf("Zertifikate"));
    EXPECT_EQ(FPage.Output().toPlainText(), QString());
    EXPECT_EQ(FPage.Output().placeholderText(), "Der Lauf hat nichts ausgegeben.");

    const int backupRow = rows.RowOf("Sicherung");
    // The first bar of the row is the run 600 minutes before now. Choosing the job alone would
    // lead to its latest run, so this click shows that the bar itself counts.
    QTest::mouseClick(Timeline().viewport(), Qt::LeftButton, {},
                      Centre(Timeline().BarsOf(backupRow).at(0), backupRow));
    EXPECT_EQ(Timeline().SelectedRow(), backupRow);
    // ChosenRun is an index into the timeline's runs and not a table row. It is checked for being
    // negative before it is used as one.
    ASSERT_GE(FPage.ChosenRun(), 0);
    EXPECT_EQ(rows.Runs()[FPage.ChosenRun()].FStartUtc, earlier.FStartUtc)
        << "the run clicked, not the latest";
    EXPECT_EQ(table.currentIndex().row(), 0);
    EXPECT_EQ(FPage.Output().toPlainText(), "Sicherung von gestern\n");

    // The rows are in title order, so Down goes from "Sicherung" to "Zertifikate", and two steps
    // Up lead past "Sicherung" to "Abruf".
    QTest::keyClick(&Timeline(), Qt::Key_Down);
    EXPECT_EQ(Timeline().SelectedRow(), rows.RowOf("Zertifikate"));
    EXPECT_EQ(table.currentIndex().data().toString(), "Zertifikate");
    QTest::keyClick(&Timeline(), Qt::Key_Up);
    QTest::keyClick(&Timeline(), Qt::Key_Up);
    EXPECT_EQ(table.currentIndex().data().toString(), "Abruf");
    EXPECT_EQ(FPage.Output().toPlainText(), "3 Nachrichten abgeholt\n");

    QTest::keyClicks(FPage.findChild<QLineEdit*>("edHistoryFilter"), "Sicherung");
    EXPECT_FALSE(table.currentIndex().isValid()) << "a run the filter hides is not chosen";
    EXPECT_EQ(FPage.Output().toPlainText(), QString());
}

TEST_F(HistoryPageTest, ClickedRowSelectsTheJobAndItsDurationsRise) {
    QVector<TRunRecord> runs{MakeRun("Abruf", 30, 10)};
    // The runs go from ten hours before now to one, each a minute longer than the one before: 600
    // seconds at hour 10, and 600 + 9 * 60 = 1140 at hour 1. That is the longest of 1,140,000 ms
    // expected below.
    for (int hour = 10; hour >= 1; --hour)
        runs << MakeRun("Sicherung", hour * 60, 600 + (10 - hour) * 60);
    Answer(runs);
    QSignalSpy selected(&FPage, &THistoryPage::JobSelected);
    // The click lands in the title area at the left, not on a bar, and still selects the row.
    // "Sicherung" is row 1, after "Abruf".
    QTest::mouseClick(Timeline().viewport(), Qt::LeftButton, {}, {20, Timeline().RowRect(1).center().y()});
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first()[0].toString(), "Sicherung");
    EXPECT_EQ(Timeline().SelectedRow(), 1);

    const QPolygonF line = FPage.DurationChart().Line();
    // Ten points for the ten runs of the selected job; the run of "Abruf" is left out.
    ASSERT_EQ(line.size(), 10);
    EXPECT_EQ(FPage.DurationChart().LongestVisibleMs(), 1'140'000);
    // y grows downwards, so the longest run, here the last, touches the top of the plot: its
    // bottom less its height.
    EXPECT_DOUBLE_EQ(line.last().y(),
                     FPage.DurationChart().PlotRect().bottom() - FPage.DurationChart().PlotRect().height());
    for (qsizetype i = 1; i < line.size(); ++i)
        EXPECT_LT(line[i].y(), line[i - 1].y()) << "each run longer than the one before lies higher";
}

TEST_F(HistoryPageTest, ExportWritesTheShownRunsInOrderOfTheirStart) {
    // The later run is given first, so the file can match only if the export sorts by start; the
    // expected text is built from the runs in reverse.
    const QVector<TRunRecord> runs{MakeRun("Sicherung", 60, 60), MakeRun("Abruf", 120, 5, 1)};
    Answer(runs);
    QTemporaryDir dir;
    const QString file = dir.filePath("Verlauf.csv");
    TvmPickerRequest seen;
    // The queued function answers in place of the file dialog and keeps the request for the checks
    // below. It refers to seen and file, which must outlive the click.
    TvmPickerAnswers::Queue([&](const TvmPickerRequest& request) {
        seen = request;
        return std::optional<QString>(file);
    });
    QSignalSpy finished(&FPage, &THistoryPage::ExportFinished);
    FPage.findChild<QPushButton*>("btVerlaufExport")->click();
    // The export may report its end only after click() has returned, so the event loop runs until
    // the signal is there, and the file is read after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(seen.Kind, TvmPickerRequest::pkSaveFile);
    EXPECT_EQ(seen.DefaultExt, "csv");
    EXPECT_EQ(finished.first()[1].toString(), QString());
    EXPECT_EQ(test::ReadFile(file.toStdString()), RunsCsv({runs[1], runs[0]}).toStdString());
}

struct TDurationCase : TNamedCase {
    int64_t Ms;
    const char* Text;
};

TEST(HistoryTexts, DurationsInTheirLargestUnits) {
    // At most two units are shown, the second padded to two digits: 185,000 ms are 3 * 60 + 5
    // seconds, hence "3 min 05 s", and 7,380,000 ms are two hours and 180 seconds, hence "2 h 03
    // min". The 400 ms in 12,400 do not appear.
    const TDurationCase cases[] = {{"Milliseconds", 850, "850 ms"},
                                   {"Seconds", 12'400, "12 s"},
                                   {"MinutesAndSeconds", 185'000, "3 min 05 s"},
                                   {"HoursAndMinutes", 7'380'000, "2 h 03 min"},
                                   {"Zero", 0, "0 ms"}};
    for (const TDurationCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DurationText(c.Ms), c.Text) << c.Ms;
    }
}

// The marks of the axis fall on whole local hours, a new day is labelled with its date, and across the
// change to summer time the days still begin at midnight.
TEST(HistoryTexts, TimeMarksFallOnWholeLocalHoursAndDays) {
    // Must come before the first local time is formed, since the dates below are read in the zone
    // that is set at that moment.
    const test::TTimeZone berlin("Europe/Berlin");
    // Berlin changes to summer time in the night after this morning, so addDays(1) reaches 09:17
    // again after only 23 hours. The 17 minutes make sure that marks counted from the left end
    // would miss the whole hours.
    const QDateTime from(QDate(2026, 3, 28), QTime(9, 17), Qt::LocalTime);
    const TTimeScale day{from.toMSecsSinceEpoch(), from.addDays(1).toMSecsSinceEpoch(), 0, 800};
    const std::vector<TTimeMark> hours = TimeMarks(day);
    ASSERT_GE(hours.size(), 4u);
    for (const TTimeMark& mark : hours) {
        const QTime time = QDateTime::fromMSecsSinceEpoch(mark.FMs).time();
        EXPECT_EQ(time.minute(), 0) << mark.FLabel.toStdString();
        EXPECT_EQ(mark.FLabel, time.hour() == 0 ? "29.03." : time.toString("hh:mm"));
    }
    // With 800 pixels for 23 hours an hour is about 35 pixels wide, so a mark for every hour would
    // be too close.
    EXPECT_GE(day.X(hours[1].FMs) - day.X(hours[0].FMs), 70) << "labels keep apart";

    // Steps of a fixed 24 hours from a midnight before the change would fall on 01:00 after it, so
    // the days have to be counted on the local calendar.
    const TTimeScale month{from.toMSecsSinceEpoch(), from.addDays(30).toMSecsSinceEpoch(), 0, 800};
    for (const TTimeMark& mark : TimeMarks(month))
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(mark.FMs).time(), QTime(0, 0)) << mark.FLabel.toStdString();
}

} // namespace
