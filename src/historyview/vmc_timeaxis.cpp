/*
 * Chooses the marks of a time axis and draws them as a labelled grid. The time that one pixel
 * covers selects a step from a fixed table; steps below a day are counted in milliseconds, longer
 * ones by calendar date. The marks are worked out anew for each drawing, so nothing has to be kept
 * in step with the scale.
 */
#include "vmc_timeaxis.h"

#include <QDateTime>
#include <QPainter>
#include <QRect>

#include <array>

namespace vmc {
namespace {

constexpr int64_t Minute = 60'000;
constexpr int64_t Hour = 60 * Minute;
constexpr int64_t Day = 24 * Hour;
constexpr int MinMarkSpacing = 70;

// Has to stay ascending, since StepFor takes the first step that is long enough.
constexpr std::array<int64_t, 14> Steps = {Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute,
                                           Hour,   2 * Hour,   3 * Hour,    6 * Hour,    12 * Hour,
                                           Day,    2 * Day,    7 * Day,     30 * Day};

int64_t StepFor(const TTimeScale& scale) {
    // A day over 960 pixels has 90,000 ms per pixel, so 6,300,000 ms are wanted and the step of
    // two hours is taken. When even 30 days are too short, they are used all the same and the
    // marks move closer together.
    const double wanted = MinMarkSpacing * scale.MsPerPixel();
    for (int64_t step : Steps)
        if (step >= wanted)
            return step;
    return Steps.back();
}

QString Label(const QDateTime& local, int64_t step) {
    if (step >= Day || local.time() == QTime(0, 0))
        return local.toString(QStringLiteral("dd.MM."));
    return local.toString(QStringLiteral("hh:mm"));
}

// Steps shorter than a day count from the local midnight, so that the marks fall on whole hours there.
std::vector<TTimeMark> MarksWithin(const TTimeScale& scale, int64_t step) {
    std::vector<TTimeMark> marks;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(scale.FFromMs);
    const int64_t midnight = QDateTime(from.date(), QTime(0, 0)).toMSecsSinceEpoch();
    // Rounds up to the first step at or after the start: 90 minutes past midnight with a step of
    // one hour give (90 + 60 - 1) / 60 = 2 steps in whole minutes, so the first mark lies two
    // hours after midnight.
    for (int64_t ms = midnight + (scale.FFromMs - midnight + step - 1) / step * step; ms <= scale.FToMs;
         ms += step)
        marks.push_back({ms, Label(QDateTime::fromMSecsSinceEpoch(ms), step)});
    return marks;
}

// Steps of whole days follow the calendar, which knows the days with 23 or 25 hours.
std::vector<TTimeMark> DayMarks(const TTimeScale& scale, int64_t step) {
    std::vector<TTimeMark> marks;
    const int days = static_cast<int>(step / Day);
    QDateTime mark(QDateTime::fromMSecsSinceEpoch(scale.FFromMs).date(), QTime(0, 0));
    // The midnight of the first day lies before the span unless the span starts right on it.
    // Longer steps count from the first mark, so weekly marks follow the start of the span, not a
    // fixed weekday.
    if (mark.toMSecsSinceEpoch() < scale.FFromMs)
        mark = mark.addDays(1);
    for (; mark.toMSecsSinceEpoch() <= scale.FToMs; mark = mark.addDays(days))
        marks.push_back({mark.toMSecsSinceEpoch(), Label(mark, step)});
    return marks;
}

} // namespace

std::vector<TTimeMark> TimeMarks(const TTimeScale& scale) {
    const int64_t step = StepFor(scale);
    return step >= Day ? DayMarks(scale, step) : MarksWithin(scale, step);
}

void DrawTimeGrid(QPainter& painter, const TTimeScale& scale, const QRect& area, const QRect& labels) {
    // The labels take the colour of the pen the caller has set, which the grey of the grid lines
    // would otherwise replace.
    const QColor line = painter.pen().color();
    for (const TTimeMark& mark : TimeMarks(scale)) {
        const int x = static_cast<int>(scale.X(mark.FMs));
        painter.setPen(QColor(220, 220, 220));
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(line);
        painter.drawText(QRect(x + 3, labels.top(), MinMarkSpacing, labels.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, mark.FLabel);
    }
}

} // namespace vmc
