/*
 * Draws the durations of one job's runs as a line over time. SetJob copies the starts and derives
 * the durations into two parallel arrays, SetTimeRange sets the span, and both ask for a repaint.
 * Painting finds the runs of the span by binary search, which needs the starts in ascending order,
 * scales the height to the longest of them and thins the line to at most two points per pixel
 * column.
 */
#include "vmc_durationchart.h"

#include "vmc_duration.h"
#include "vmc_eventlog.h"
#include "vmc_runtips.h"

#include <QPainter>

#include <algorithm>

namespace vmc {
namespace {

constexpr int AxisWidth = 80;
constexpr int RightMargin = 10;
// Counts the steps, not the lines: PaintAxes runs from 0 to 4 inclusive and draws five.
constexpr int GridLines = 4;

} // namespace

TDurationChart::TDurationChart(QWidget* parent) : QWidget(parent) {
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setMinimumHeight(120);
}

void TDurationChart::SetJob(const QString& title, const TTimelineRow* row) {
    FTitle = title;
    FStartMs.clear();
    FDurationMs.clear();
    // A null row leaves both arrays empty, and the line then has no points.
    if (row) {
        FStartMs = row->FStartMs;
        FDurationMs.reserve(FStartMs.size());
        for (size_t i = 0; i < FStartMs.size(); ++i)
            FDurationMs.push_back(row->FEndMs[i] - row->FStartMs[i]);
    }
    update();
}

void TDurationChart::SetTimeRange(int64_t fromMs, int64_t toMs) {
    FFromMs = fromMs;
    // Keeps the span from being empty or reversed: 5000 to 5000 becomes 5000 to 5001.
    FToMs = std::max(fromMs + 1, toMs);
    update();
}

QRect TDurationChart::PlotRect() const {
    const int line = fontMetrics().height();
    // Leaves a text line above for the caption and one below for the times. With a line height of
    // 16, a widget of 400 by 200 gets a plot at (80, 24), 310 wide and 154 high.
    return QRect(AxisWidth, line + 8, width() - AxisWidth - RightMargin, height() - 2 * line - 14);
}

TTimeScale TDurationChart::Scale() const {
    const QRect plot = PlotRect();
    return {FFromMs, FToMs, plot.left(), std::max(1, plot.width())};
}

std::pair<size_t, size_t> TDurationChart::VisibleRuns() const {
    // Both ends of the span count, and the result is half-open: starts 10, 20, 30, 40 in a span of
    // 20 to 30 give {1, 3}. A run that began before the span is left out even if it reaches into
    // it.
    const auto first = std::lower_bound(FStartMs.begin(), FStartMs.end(), FFromMs);
    const auto last = std::upper_bound(first, FStartMs.end(), FToMs);
    return {static_cast<size_t>(first - FStartMs.begin()), static_cast<size_t>(last - FStartMs.begin())};
}

int64_t TDurationChart::LongestVisibleMs() const {
    const auto [first, last] = VisibleRuns();
    const auto begin = FDurationMs.begin();
    const auto longest = std::max_element(begin + static_cast<std::ptrdiff_t>(first),
                                          begin + static_cast<std::ptrdiff_t>(last));
    // For an empty range max_element returns its end, which must not be read. The result is at
    // least 1 because Y divides by it.
    return first < last ? std::max<int64_t>(*longest, 1) : 1;
}

double TDurationChart::Y(int64_t durationMs, int64_t longestMs) const {
    const QRect plot = PlotRect();
    return plot.bottom() - static_cast<double>(durationMs) / static_cast<double>(longestMs) * plot.height();
}

QPolygonF TDurationChart::Line() const {
    QPolygonF line;
    const TTimeScale scale = Scale();
    const int64_t longest = LongestVisibleMs();
    const auto [first, last] = VisibleRuns();
    int column = -1;
    int64_t low = 0;
    int64_t high = 0;
    // Writes out the column gathered so far, if there is one. Runs of 2 s, 9 s and 5 s in one
    // column give two points, at 2 s and 9 s; equal durations give one.
    const auto flush = [&] {
        if (column < 0)
            return;
        line << QPointF(column, Y(low, longest));
        if (high != low)
            line << QPointF(column, Y(high, longest));
    };
    for (size_t i = first; i < last; ++i) {
        const int x = static_cast<int>(scale.X(FStartMs[i]));
        // The starts ascend, so the runs of a column follow one another and a new column means the
        // last is complete.
        if (x != column) {
            flush();
            column = x;
            low = high = FDurationMs[i];
        } else {
            low = std::min(low, FDurationMs[i]);
            high = std::max(high, FDurationMs[i]);
        }
    }
    // No further run follows to close the last column.
    flush();
    return line;
}

void TDurationChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    if (FTitle.isEmpty()) {
        painter.drawText(
            rect(), Qt::AlignCenter,
            "Klicken Sie in der Zeitleiste auf eine Aufgabe, um die Dauer ihrer Läufe zu sehen.");
        return;
    }
    painter.drawText(QRect(AxisWidth, 4, width() - AxisWidth, fontMetrics().height()), Qt::AlignLeft,
                     "Dauer der Läufe von \u201E" + OneLineText(FTitle) + "\u201C");
    // Must come before the pen changes, since PaintAxes takes the text colour from it.
    PaintAxes(painter, LongestVisibleMs());
    const QPolygonF line = Line();
    const QColor colour(30, 90, 180);
    // A smooth, thick line is worth its cost only where the runs stand apart; a crowd of them zigzags
    // over the whole height, and a thin sharp line draws that many times faster.
    const bool sparse = line.size() * 6 < PlotRect().width();
    // In a plot 310 pixels wide, up to 51 points count as sparse (51 * 6 = 306).
    painter.setRenderHint(QPainter::Antialiasing, sparse);
    painter.setPen(QPen(colour, sparse ? 2 : 1));
    painter.drawPolyline(line);
    if (sparse) {
        painter.setBrush(colour);
        for (const QPointF& point : line)
            painter.drawEllipse(point, 2.5, 2.5);
    }
}

void TDurationChart::PaintAxes(QPainter& painter, int64_t longestMs) const {
    const QRect plot = PlotRect();
    const QColor text = painter.pen().color();
    DrawTimeGrid(painter, Scale(), plot,
                 QRect(plot.left(), plot.bottom() + 4, plot.width(), fontMetrics().height()));
    for (int i = 0; i <= GridLines; ++i) {
        // Multiplying before dividing keeps the rounding below one millisecond: a longest run of
        // 10 ms gives 0, 2, 5, 7 and 10.
        const int64_t duration = longestMs * i / GridLines;
        const int y = static_cast<int>(Y(duration, longestMs));
        painter.setPen(QColor(220, 220, 220));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(text);
        painter.drawText(QRect(0, y - fontMetrics().height() / 2, AxisWidth - 6, fontMetrics().height()),
                         Qt::AlignRight | Qt::AlignVCenter, DurationText(duration));
    }
}

} // namespace vmc
