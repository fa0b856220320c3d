// The history page with thirty days of 200 jobs and 100,000 runs: drawing the timeline in a window of
// the usual size, drawing all its rows at once, drawing the whole page with a job's durations below, and
// sorting the runs into rows when they arrive, and the page taking them with its table of runs in order
// of their start or of their titles.
#include "vmc_clock.h"
#include "vmc_durationchart.h"
#include "vmc_historypage.h"
#include "vmc_runtable.h"
#include "vmc_timeline.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <random>

using namespace vmc;

namespace {

constexpr int Jobs = 200;
constexpr int Runs = 100'000;
constexpr int64_t SpanMs = 30LL * 24 * 3600 * 1000;
const QDateTime ToUtc(QDate(2026, 3, 31), QTime(12, 0), Qt::UTC);
const QDateTime FromUtc = ToUtc.addMSecs(-SpanMs);

// Each job runs at its own even pace with some jitter, from seconds to an hour long; a few runs fail or
// run out of time, as real histories have them.
QVector<TRunRecord> History() {
    std::mt19937 random(16);
    std::uniform_real_distribution<double> jitter(0.0, 0.5);
    std::lognormal_distribution<double> seconds(4.0, 1.5);
    std::uniform_int_distribution<int> fate(0, 99);
    QVector<TRunRecord> runs;
    runs.reserve(Runs);
    const int perJob = Runs / Jobs;
    const int64_t pace = SpanMs / perJob;
    for (int job = 0; job < Jobs; ++job) {
        const QString title = QStringLiteral("Aufgabe %1").arg(job, 3, 10, QLatin1Char('0'));
        for (int i = 0; i < perJob; ++i) {
            TRunRecord run;
            run.FTitle = title;
            run.FStartUtc =
                FromUtc.addMSecs(static_cast<int64_t>((i + jitter(random)) * static_cast<double>(pace)));
            run.FEndUtc = run.FStartUtc.addMSecs(
                std::min<int64_t>(3'600'000, static_cast<int64_t>(seconds(random) * 1000)));
            const int f = fate(random);
            run.FExitCode = f < 4 ? 1 : 0;
            run.FKilled = f == 4;
            runs << run;
        }
    }
    return runs;
}

void Draw(benchmark::State& state, QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A timeline with the 30 days of runs, as high as heightOf says for it, redrawn again and again.
template <class THeight> void DrawTimeline(benchmark::State& state, THeight heightOf) {
    TTimelineView view;
    view.resize(1240, heightOf(view));
    view.show();
    view.SetRuns(FromUtc, ToUtc, History());
    QApplication::processEvents();
    Draw(state, view);
}

// The timeline as it sits in a main window of 1280 x 800: the rows that fit are drawn.
void BM_TimelineRedraw30Days(benchmark::State& state) {
    DrawTimeline(state, [](const TTimelineView&) { return 520; });
}
BENCHMARK(BM_TimelineRedraw30Days)->Unit(benchmark::kMillisecond);

// Every one of the 200 rows in view at once: the work for all 100,000 runs.
void BM_TimelineRedrawAllRows(benchmark::State& state) {
    DrawTimeline(state,
                 [](const TTimelineView& view) { return 200 * (view.fontMetrics().height() + 8) + 60; });
}
BENCHMARK(BM_TimelineRedrawAllRows)->Unit(benchmark::kMillisecond);

// The whole page, one job selected, so its 500 durations are drawn below the timeline.
void BM_HistoryPageRedraw(benchmark::State& state) {
    THistoryPage page;
    page.resize(1260, 700);
    page.show();
    page.Timeline().SetRuns(FromUtc, ToUtc, History());
    page.Timeline().SelectRow(0);
    QApplication::processEvents();
    Draw(state, page);
}
BENCHMARK(BM_HistoryPageRedraw)->Unit(benchmark::kMillisecond);

// The runs arriving from the history: grouped into rows and sorted by their start.
void BM_TimelineSortRuns(benchmark::State& state) {
    const QVector<TRunRecord> runs = History();
    TTimelineRows rows;
    for (auto _ : state) {
        rows.Assign(runs);
        benchmark::DoNotOptimize(rows.Count());
    }
}
BENCHMARK(BM_TimelineSortRuns)->Unit(benchmark::kMillisecond);

// The page answered as the history answers it on "Aktualisieren", 30 days at its end: the timeline and
// the table take the runs, the table sorted by the column.
void PageTakesRuns(benchmark::State& state, TRunColumn column) {
    const QDateTime local = ToUtc.toLocalTime();
    TManualClock clock(EncodeDateTime(local.date().year(), local.date().month(), local.date().day(),
                                      local.time().hour(), local.time().minute()));
    const TClockOverride clockOverride(clock);
    const QVector<TRunRecord> runs = History();
    THistoryPage page;
    page.resize(1260, 900);
    page.RangeChoice().setCurrentText("30 Tage");
    QObject::connect(&page, &THistoryPage::RangeRequested, &page,
                     [&](const QDateTime& from, const QDateTime& to) { page.SetRuns(from, to, runs); });
    page.show();
    page.RunTable().sortByColumn(column, Qt::AscendingOrder);
    QApplication::processEvents();
    for (auto _ : state) {
        page.RequestRange();
        benchmark::DoNotOptimize(page.RunTable().model()->rowCount());
    }
    state.counters["rows"] = page.RunTable().model()->rowCount();
}

void BM_HistoryPageTakesRunsByStart(benchmark::State& state) {
    PageTakesRuns(state, rcStart);
}
BENCHMARK(BM_HistoryPageTakesRunsByStart)->Unit(benchmark::kMillisecond);

void BM_HistoryPageTakesRunsByTitle(benchmark::State& state) {
    PageTakesRuns(state, rcTitle);
}
BENCHMARK(BM_HistoryPageTakesRunsByTitle)->Unit(benchmark::kMillisecond);

} // namespace
