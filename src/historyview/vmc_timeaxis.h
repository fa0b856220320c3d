// The time axis the timeline and the duration chart share: where a moment lies on the screen, and the
// marks at whole local hours or days that label it.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QPainter;
class QRect;

namespace vmc {

// A span of time, in milliseconds since the epoch, laid over a span of pixels.
struct TTimeScale {
    int64_t FFromMs = 0;
    int64_t FToMs = 1;
    int FLeft = 0;
    int FWidth = 1;

    double MsPerPixel() const { return static_cast<double>(FToMs - FFromMs) / FWidth; }
    double X(int64_t ms) const { return FLeft + static_cast<double>(ms - FFromMs) / MsPerPixel(); }
    int64_t MsAt(double x) const { return FFromMs + static_cast<int64_t>((x - FLeft) * MsPerPixel()); }
};

struct TTimeMark {
    int64_t FMs = 0;
    QString FLabel; // "hh:mm", or "dd.MM." at the start of a day and for steps of whole days
};

// Marks at whole local minutes, hours or days, far enough apart for their labels.
std::vector<TTimeMark> TimeMarks(const TTimeScale& scale);

// Grid lines over the area and their labels in the strip above or below it.
void DrawTimeGrid(QPainter& painter, const TTimeScale& scale, const QRect& area, const QRect& labels);

} // namespace vmc
