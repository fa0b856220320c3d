/*
 * Draws runs as bars on a zoomable time axis and turns mouse and keys into selection, zoom and
 * signals. The loaded span (FFromMs to FToMs) and the shown part of it (FViewFromMs to FViewToMs)
 * are the shared state; zooming, scrolling and reloading go through SetVisible, which fits the
 * shown part into the span and updates the scroll bars. Scale turns that part into pixels for
 * painting and hit testing alike. The selection is kept as a job key, as row numbers shift when a
 * new job gets its row.
 */
#include "vmc_timeline.h"

#include "vl_textcolour.h"
#include "vmc_eventlog.h"
#include "vmc_logrows.h"
#include "vmc_runtips.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vmc {
namespace {

constexpr int TitleWidth = 170;
// The last bar may be widened past the scale's right end into this margin.
constexpr int RightMargin = 10;
constexpr int BarInset = 4;
// Closer than this the bars of minute-long runs would fill the view; the wheel stops there.
constexpr int64_t MinVisibleMs = 10 * 60'000;
constexpr double WheelStep = 1.25;

// The log list's kind colours are pale backgrounds for text; a bar's edge, and a bar too narrow for an
// inside, needs the same hue strong enough to be told apart at a glance.
QColor EdgeColor(const QColor& fill) {
    // The pale green (204, 255, 204) has saturation 51 and value 255, which become 213 and 191. A
    // grey has no hue (-1) and stays grey, just darker.
    return QColor::fromHsv(fill.hsvHue(), std::min(255, fill.hsvSaturation() * 3 + 60), fill.value() * 3 / 4);
}

} // namespace

TTimelineView::TTimelineView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Takes the focus by click as well as by Tab, which the arrow keys need.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TTimelineView::HorizontalScrolled);
}

void TTimelineView::SetRuns(const QDateTime& fromUtc, const QDateTime& toUtc, QVector<TRunRecord> runs) {
    // The old view is read before the span is replaced, as Zoomed and the test for the end compare
    // the view with the old span.
    const bool zoomed = Zoomed();
    const bool atEnd = FViewToMs == FToMs;
    const int64_t viewFrom = FViewFromMs;
    const int64_t span = FViewToMs - FViewFromMs;
    FRows.Assign(std::move(runs));
    FFromMs = fromUtc.toMSecsSinceEpoch();
    // The span is at least 1 ms long, so the scale never divides by zero.
    FToMs = std::max<int64_t>(FFromMs + 1, toUtc.toMSecsSinceEpoch());
    if (!zoomed)
        SetVisible(FFromMs, FToMs);
    else if (atEnd)
        SetVisible(FToMs - span, FToMs);
    else
        SetVisible(viewFrom, viewFrom + span);
    // A selected key without a row gives -1, which clears the selection and emits RowSelected with
    // an empty key. A key that still has its row changes nothing and emits nothing.
    SelectRow(FRows.RowOf(FSelected));
}

void TTimelineView::AddRun(const TRunRecord& run) {
    // Asked before FToMs grows: afterwards a view of the whole old span would count as zoomed and
    // stop following the end.
    const bool zoomed = Zoomed();
    FRows.Add(run);
    FToMs = std::max<int64_t>(FToMs, run.FEndUtc.toMSecsSinceEpoch());
    if (!zoomed)
        SetVisible(FFromMs, FToMs);
    else
        UpdateScrollBars();
    viewport()->update();
}

TTimeScale TTimelineView::Scale() const {
    // A viewport narrower than the titles still gets one pixel, as the scale divides by the width.
    const int width = std::max(1, viewport()->width() - TitleWidth - RightMargin);
    return {FViewFromMs, FViewToMs, TitleWidth, width};
}

void TTimelineView::ZoomAt(double x, double factor) {
    const TTimeScale scale = Scale();
    const int64_t full = FToMs - FFromMs;
    // The lower limit is the full span where that is shorter than MinVisibleMs, since clamp needs
    // its limits in order.
    const auto span = std::clamp(static_cast<int64_t>(static_cast<double>(FViewToMs - FViewFromMs) / factor),
                                 std::min(MinVisibleMs, full), full);
    // The moment under x keeps its share of the width. With minutes 0 to 60 shown, x at a quarter
    // and factor 1.25, the new span is 48 and minute 15 stays at a quarter: 15 - 12 gives 3 to 51.
    const double share = std::clamp((x - scale.FLeft) / scale.FWidth, 0.0, 1.0);
    const int64_t from = scale.MsAt(x) - static_cast<int64_t>(share * static_cast<double>(span));
    SetVisible(from, from + span);
}

void TTimelineView::ResetZoom() {
    SetVisible(FFromMs, FToMs);
}

// The shown part never leaves the loaded span.
void TTimelineView::SetVisible(int64_t fromMs, int64_t toMs) {
    // The length is limited first, so that the clamp's upper limit cannot fall below FFromMs. In a
    // span of 0 to 100, a request for 80 to 120 keeps its length of 40 and shows 60 to 100.
    const int64_t span = std::min(toMs - fromMs, FToMs - FFromMs);
    FViewFromMs = std::clamp(fromMs, FFromMs, FToMs - span);
    FViewToMs = FViewFromMs + span;
    UpdateScrollBars();
    viewport()->update();
    emit VisibleRangeChanged(FViewFromMs, FViewToMs);
}

// The horizontal bar counts seconds, so that thirty days fit its range.
void TTimelineView::UpdateScrollBars() {
    const int rowsHeight = FRows.Count() * RowHeight();
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height() - HeaderHeight()));
    verticalScrollBar()->setSingleStep(RowHeight());
    verticalScrollBar()->setRange(0, std::max(0, rowsHeight - verticalScrollBar()->pageStep()));
    // A blocked bar would not tell the area to show or hide it, so its own moves are told apart here.
    FSettingBars = true;
    const auto span = static_cast<int>((FViewToMs - FViewFromMs) / 1000);
    // The range ends where the last page begins: with 24 hours loaded and 6 shown it is 0 to
    // 64800, with a page of 21600.
    horizontalScrollBar()->setRange(0, static_cast<int>((FToMs - FFromMs) / 1000) - span);
    horizontalScrollBar()->setPageStep(span);
    horizontalScrollBar()->setSingleStep(std::max(1, span / 10));
    horizontalScrollBar()->setValue(static_cast<int>((FViewFromMs - FFromMs) / 1000));
    FSettingBars = false;
}

void TTimelineView::HorizontalScrolled(int value) {
    // A move made by UpdateScrollBars must not come back through here: its whole seconds would cut
    // the view's milliseconds, and SetVisible would set the bars again.
    if (FSettingBars)
        return;
    const int64_t from = FFromMs + int64_t{value} * 1000;
    SetVisible(from, from + (FViewToMs - FViewFromMs));
}

void TTimelineView::scrollContentsBy(int, int) {
    // Everything is repainted rather than shifted, as the header and the titles do not move with
    // both bars.
    viewport()->update();
}

int TTimelineView::SelectedRow() const {
    return FRows.RowOf(FSelected);
}

void TTimelineView::SelectRow(int row) {
    SelectKey(row >= 0 && row < FRows.Count() ? FRows.Row(row).FKey : QString());
}

void TTimelineView::SelectKey(const QString& key) {
    if (key == FSelected)
        return;
    FSelected = key;
    viewport()->update();
    emit RowSelected(key);
}

int TTimelineView::RowHeight() const {
    return fontMetrics().height() + 8;
}

int TTimelineView::HeaderHeight() const {
    return fontMetrics().height() + 6;
}

QRect TTimelineView::RowRect(int row) const {
    return {0, HeaderHeight() + row * RowHeight() - verticalScrollBar()->value(), viewport()->width(),
            RowHeight()};
}

int TTimelineView::RowAt(const QPoint& pos) const {
    // Without this test a point in the header would hit a row scrolled beneath it, or row 0, as
    // the division rounds small negative values to 0.
    if (pos.y() < HeaderHeight())
        return -1;
    const int row = (pos.y() - HeaderHeight() + verticalScrollBar()->value()) / RowHeight();
    return row < FRows.Count() ? row : -1;
}

std::vector<TTimelineBar> TTimelineView::BarsOf(int row) const {
    std::vector<TTimelineBar> bars;
    FRows.Bars(row, Scale(), bars);
    return bars;
}

// The pointer leads into Rows().Runs() and must not be kept across a change of the runs.
const TRunRecord* TTimelineView::RunAt(const QPoint& pos) const {
    if (pos.x() < TitleWidth)
        return nullptr;
    // Half a pixel is added to ask for the middle of the column; a row of -1 yields no run.
    return FRows.RunAt(RowAt(pos), Scale(), pos.x() + 0.5);
}

void TTimelineView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const TTimeScale scale = Scale();
    const int header = HeaderHeight();
    painter.setPen(palette().color(QPalette::Text));
    DrawTimeGrid(painter, scale, QRect(TitleWidth, 0, scale.FWidth, viewport()->height()),
                 QRect(TitleWidth, 0, scale.FWidth, header));
    const QRect rows(0, header, viewport()->width(), viewport()->height() - header);
    // Keeps a row that is partly scrolled away from painting over the time labels.
    painter.setClipRect(rows);
    const int first = verticalScrollBar()->value() / RowHeight();
    // The two extra rows cover those cut off at the top and at the bottom.
    const int last = std::min(FRows.Count(), first + viewport()->height() / RowHeight() + 2);
    for (int row = first; row < last; ++row)
        PaintRow(painter, row, scale);
    // The runs of the last minutes lie at the now line: they are drawn over it, not hidden under it.
    painter.setClipping(false);
    PaintNow(painter, scale);
    painter.setClipRect(rows);
    PaintBars(painter);
}

void TTimelineView::PaintRow(QPainter& painter, int row, const TTimeScale& scale) {
    const QRect rect = RowRect(row);
    const QColor background = row == SelectedRow() ? palette().color(QPalette::Highlight).lighter(170)
                              : row % 2 == 1       ? palette().color(QPalette::AlternateBase)
                                                   : palette().color(QPalette::Base);
    painter.fillRect(rect, background);
    painter.setPen(ReadableTextColor(background, palette()));
    // Leaves 4 pixels free at either side of the title column, so the text has 162 of its 170
    // pixels whatever the viewport's width.
    const QRect title = rect.adjusted(4, 0, -(rect.width() - TitleWidth + 4), 0);
    painter.drawText(
        title, Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(OneLineText(FRows.Row(row).FTitle), Qt::ElideRight, title.width()));
    FRows.Bars(row, scale, FBars);
    const int top = rect.top() + BarInset;
    const int height = rect.height() - 2 * BarInset;
    PaintSeries(painter, row, scale, rect.bottom() - 1);
    for (const TTimelineBar& bar : FBars) {
        const QRect barRect(bar.FLeft, top, bar.FRight - bar.FLeft, height);
        FEdges.at(bar.FResult).append(barRect);
        // A bar 3 pixels wide keeps an inside of 1; a narrower one is all edge.
        if (barRect.width() > 2)
            FInsides.at(bar.FResult).append(barRect.adjusted(1, 1, -1, -1));
    }
}

// A bracket under the bars of each series of repetitions: a line with a short upward tick at either end.
void TTimelineView::PaintSeries(QPainter& painter, int row, const TTimeScale& scale, int bottom) {
    FRows.Series(row, scale, FSpans);
    painter.setPen(QPen(palette().color(QPalette::Text), 1));
    for (const auto& [left, right] : FSpans) {
        // The right end of a span is exclusive, so its last column is right - 1.
        painter.drawLine(left, bottom, right - 1, bottom);
        painter.drawLine(left, bottom, left, bottom - BarInset + 1);
        painter.drawLine(right - 1, bottom, right - 1, bottom - BarInset + 1);
    }
}

// One call per colour: thousands of bars, each filled on its own, would cost more than all else drawn.
void TTimelineView::PaintBars(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    // The index is the outcome's value, as PaintRow filed the bars by it. The edges are full
    // rectangles, so the insides must be drawn after them.
    for (size_t result = 0; result < FEdges.size(); ++result) {
        const QColor fill = LogKindColor(ResultColourKind(static_cast<TRunResult>(result)));
        painter.setBrush(EdgeColor(fill));
        painter.drawRects(FEdges[result]);
        painter.setBrush(fill);
        painter.drawRects(FInsides[result]);
        // PaintRow just appends, so a list left filled would draw its old bars again in the next
        // paint.
        FEdges[result].clear();
        FInsides[result].clear();
    }
}

void TTimelineView::PaintNow(QPainter& painter, const TTimeScale& scale) {
    if (FToMs > scale.FToMs)
        return;
    // The span's end falls one column past the scale, at 770 for a left of 170 and a width of 600,
    // and is drawn at 769.
    const int x = std::min(static_cast<int>(scale.X(FToMs)), scale.FLeft + scale.FWidth - 1);
    painter.setPen(QPen(QColor(200, 0, 0), 2));
    painter.drawLine(x, 0, x, viewport()->height());
}

void TTimelineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The vertical page and range depend on the viewport's height; the shown time stays the same
    // and is spread over the new width.
    UpdateScrollBars();
}

// Over the titles the wheel scrolls the rows; over the bars it zooms.
void TTimelineView::wheelEvent(QWheelEvent* event) {
    const QPointF pos = event->position();
    if (pos.x() < TitleWidth || event->angleDelta().y() == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // A usual wheel notch is 120 units and zooms by 1.25, a notch back by 0.8. The power lets two
    // half notches zoom as far as a whole one.
    ZoomAt(pos.x(), std::pow(WheelStep, event->angleDelta().y() / 120.0));
    event->accept();
}

void TTimelineView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = RowAt(pos);
    if (row >= 0)
        SelectRow(row);
    // The run is looked up after SelectRow has emitted RowSelected, so no pointer is held while
    // slots run. Its distance from the first run is its index.
    if (const TRunRecord* run = RunAt(pos))
        emit RunClicked(run - FRows.Runs().constData());
    QAbstractScrollArea::mousePressEvent(event);
}

// On a run's bar a double click opens its output; elsewhere it shows the whole span again.
void TTimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
    const TRunRecord* run = RunAt(event->position().toPoint());
    if (run && run->FId > 0)
        emit RunChosen(run->FId);
    else
        ResetZoom();
    event->accept();
}

void TTimelineView::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (step == 0 || FRows.Count() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Without a selection the row is -1, so either key selects row 0. The count was tested above,
    // as the clamp needs an upper limit of at least 0.
    const int row = std::clamp(SelectedRow() + step, 0, FRows.Count() - 1);
    SelectRow(row);
    const QRect rect = RowRect(row);
    // Scrolls just as far as needed. With rows of 20 and a page of 200, row 12 below the view sets
    // 260 - 200 = 60, which puts its lower edge at the viewport's.
    if (rect.top() < HeaderHeight())
        verticalScrollBar()->setValue(row * RowHeight());
    else if (rect.bottom() > viewport()->height())
        verticalScrollBar()->setValue((row + 1) * RowHeight() - verticalScrollBar()->pageStep());
}

bool TTimelineView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The text is converted from plain text first, so that a title or output holding tags is shown
    // literally and not taken as rich text.
    if (const TRunRecord* run = RunAt(help->pos()))
        QToolTip::showText(help->globalPos(),
                           Qt::convertFromPlainText(RunToolTip(*run), Qt::WhiteSpaceNormal), viewport());
    else
        QToolTip::hideText();
    return true;
}

} // namespace vmc
