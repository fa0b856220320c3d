/*
 * Picks a text colour by contrast: channels are linearised, weighted into a luminance, and two
 * luminances compared as a ratio.
 */
#include "vl_textcolour.h"

#include <algorithm>
#include <cmath>

namespace vmc {
namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The lighter one goes on top, so argument order is irrelevant; white and black give 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColor(const QColor& background, const QPalette& palette) {
    const QColor themed = palette.color(QPalette::Text);
    if (ContrastRatio(themed, background) >= MinTextContrast)
        return themed;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // The two ratios multiply to 21, so the larger is at least about 4.58 and meets
    // MinTextContrast.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

} // namespace vmc
