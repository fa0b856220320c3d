// The durations of one job's runs over time as a line, on the same time axis as the timeline above it,
// so that a job whose runs grow slower shows as a rising line.
#pragma once

#include "vmc_timelinerows.h"

#include <QPolygonF>
#include <QWidget>

namespace vmc {

class TDurationChart : public QWidget {
    Q_OBJECT
public:
    explicit TDurationChart(QWidget* parent = nullptr);

    // The job's runs, copied; an empty title shows a hint instead of a line.
    void SetJob(const QString& title, const TTimelineRow* row);
    void SetTimeRange(int64_t fromMs, int64_t toMs);

    // The line as drawn: one point per run, or the lowest and highest duration of each pixel column where
    // runs crowd; y grows downwards, so a longer run lies higher.
    QPolygonF Line() const;
    QRect PlotRect() const;
    int64_t LongestVisibleMs() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTimeScale Scale() const;
    double Y(int64_t durationMs, int64_t longestMs) const;
    std::pair<size_t, size_t> VisibleRuns() const;
    void PaintAxes(QPainter& painter, int64_t longestMs) const;

    QString FTitle;
    std::vector<int64_t> FStartMs;
    std::vector<int64_t> FDurationMs;
    int64_t FFromMs = 0;
    int64_t FToMs = 1;
};

} // namespace vmc
