// Text as a person reads it off the screen: the contrast of a painted area's strokes against its
// background, and the light and dark palettes and the larger font a desktop theme gives the program.
#pragma once

#include "case_name.h"
#include "vl_textcolour.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QStyle>

#include <ostream>
#include <utility>

namespace vmc::test {

struct TMeasuredText {
    QColor Background; // the most frequent colour of the area
    QColor Strokes;    // the pixel that stands out most against it
    double Contrast = 1;
};

// The area must hold text; a blank area measures 1.
inline TMeasuredText MeasureText(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    TMeasuredText measured;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            measured.Background = QColor::fromRgb(it.key());
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double contrast = ContrastRatio(QColor::fromRgb(it.key()), measured.Background);
        if (contrast > measured.Contrast) {
            measured.Contrast = contrast;
            measured.Strokes = QColor::fromRgb(it.key());
        }
    }
    return measured;
}

inline std::ostream& operator<<(std::ostream& out, const TMeasuredText& text) {
    return out << "strokes " << text.Strokes.name().toStdString() << " on "
               << text.Background.name().toStdString() << ", " << text.Contrast << " : 1";
}

// The colours of a dark desktop theme: light text on dark grey, as Adwaita-dark and Breeze Dark give.
inline QPalette DarkPalette() {
    QPalette dark;
    const QColor window(53, 53, 53), base(36, 36, 36), text(238, 238, 236);
    for (const auto& [role, colour] : {std::pair{QPalette::Window, window},
                                       {QPalette::WindowText, text},
                                       {QPalette::Base, base},
                                       {QPalette::AlternateBase, window},
                                       {QPalette::Text, text},
                                       {QPalette::Button, window},
                                       {QPalette::ButtonText, text},
                                       {QPalette::Highlight, QColor(53, 132, 228)},
                                       {QPalette::HighlightedText, QColor(Qt::white)},
                                       {QPalette::ToolTipBase, base},
                                       {QPalette::ToolTipText, text},
                                       {QPalette::PlaceholderText, QColor(150, 150, 150)}})
        dark.setColor(role, colour);
    return dark;
}

struct TPaletteCase : TNamedCase {
    bool Dark;
};

inline const TPaletteCase PaletteCases[] = {{"Light", false}, {"Dark", true}};

// The application's palette for the life of the object: the platform's own light one, or the dark one.
class TAppPalette {
public:
    explicit TAppPalette(bool dark) : FOld(QApplication::palette()) {
        QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    }
    ~TAppPalette() { QApplication::setPalette(FOld); }
    TAppPalette(const TAppPalette&) = delete;
    TAppPalette& operator=(const TAppPalette&) = delete;

private:
    QPalette FOld;
};

// The application's font a few points larger for the life of the object, as the gtk3 theme gives it.
class TLargerFont {
public:
    TLargerFont() : FOld(QApplication::font()) {
        QFont larger = FOld;
        larger.setPointSizeF(FOld.pointSizeF() + 3);
        QApplication::setFont(larger);
    }
    ~TLargerFont() { QApplication::setFont(FOld); }
    TLargerFont(const TLargerFont&) = delete;
    TLargerFont& operator=(const TLargerFont&) = delete;

private:
    QFont FOld;
};

} // namespace vmc::test
