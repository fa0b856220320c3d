// The timeline: one row per job with its title at the left, each run a bar from its start to its end in
// the colour of its outcome, the end of the loaded span ("now") marked by a line. The mouse wheel zooms
// around the pointer, a double click shows the whole span again, a click selects a row. New runs and a
// span loaded again leave a zoomed view where it is.
#pragma once

#include "vmc_timelinerows.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QRect>
#include <QVector>

#include <array>

namespace vmc {

class TTimelineView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TTimelineView(QWidget* parent = nullptr);

    const TTimelineRows& Rows() const { return FRows; }
    // An unzoomed view shows the whole span; a zoomed one keeps its zoom and its place, or stays at the
    // span's end when it showed the end. The selected job stays selected where it has runs.
    void SetRuns(const QDateTime& fromUtc, const QDateTime& toUtc, QVector<TRunRecord> runs);
    // A run that has just ended; the span grows to its end when it ends later. An unzoomed view goes on
    // showing the whole span, a zoomed one keeps the part it shows.
    void AddRun(const TRunRecord& run);
    // Returns the run's place in Rows().Runs(), or -1 where the view does not have it.
    qsizetype SetMail(const QString& key, int64_t startMs, const QString& mail) {
        return FRows.SetMail(key, startMs, mail);
    }

    int64_t FromMs() const { return FFromMs; }
    int64_t ToMs() const { return FToMs; }
    // The shown part of the span: the time under the bars' columns.
    TTimeScale Scale() const;
    // Zooms by the factor (above 1 in, below 1 out) keeping the moment under the column x where it is.
    void ZoomAt(double x, double factor);
    void ResetZoom();
    bool Zoomed() const { return FViewToMs - FViewFromMs < FToMs - FFromMs; }

    int SelectedRow() const;
    // Tells RowSelected when the selection changes; -1 selects nothing.
    void SelectRow(int row);
    // Selects the row of the job with this key (RowKey), also before the runs that make its row have
    // come: they keep it selected when it is among them.
    void SelectKey(const QString& key);

    // Geometry in the coordinates of the viewport, for the mouse and for tests.
    QRect RowRect(int row) const;
    int RowAt(const QPoint& pos) const;
    std::vector<TTimelineBar> BarsOf(int row) const;
    const TRunRecord* RunAt(const QPoint& pos) const;

signals:
    void RowSelected(const QString& key);
    // A click on the bar of a run: its place in Rows().Runs().
    void RunClicked(qsizetype run);
    // A run's bar was double-clicked.
    void RunChosen(int64_t runId);
    void VisibleRangeChanged(int64_t fromMs, int64_t toMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int RowHeight() const;
    int HeaderHeight() const;
    void SetVisible(int64_t fromMs, int64_t toMs);
    void UpdateScrollBars();
    void HorizontalScrolled(int value);
    // Collects the row's bars by colour; PaintBars draws them.
    void PaintRow(QPainter& painter, int row, const TTimeScale& scale);
    void PaintSeries(QPainter& painter, int row, const TTimeScale& scale, int bottom);
    void PaintBars(QPainter& painter);
    void PaintNow(QPainter& painter, const TTimeScale& scale);

    TTimelineRows FRows;
    int64_t FFromMs = 0;
    int64_t FToMs = 1;
    int64_t FViewFromMs = 0;
    int64_t FViewToMs = 1;
    QString FSelected; // the key of the selected row
    bool FSettingBars = false;
    // Reused by every paint, so that drawing allocates nothing once the lists have grown.
    std::vector<TTimelineBar> FBars;
    std::vector<std::pair<int, int>> FSpans;
    std::array<QVector<QRect>, RunResultCount> FEdges;
    std::array<QVector<QRect>, RunResultCount> FInsides;
};

} // namespace vmc
