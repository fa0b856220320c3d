// The colour text is drawn in on a background the program fixes itself (the lists' state colours, the
// dialogs' white header strip): the palette's own text colour where it can be read there, else black or
// white, whichever stands out more. Readable means a contrast of at least 4.5 : 1 by the relative
// luminance of sRGB colours, so a dark desktop theme does not put light text on the light rows.
#pragma once

#include <QColor>
#include <QPalette>

namespace vmc {

inline constexpr double MinTextContrast = 4.5;

// From 1 (the same luminance) to 21 (black on white), whichever colour is the lighter.
double ContrastRatio(const QColor& a, const QColor& b);

QColor ReadableTextColor(const QColor& background, const QPalette& palette);

} // namespace vmc
