// The text colour on the program's own fixed backgrounds, and the dialogs' white header strip read under
// a light and a dark palette.
#include "text_contrast.h"
#include "vl_dialog.h"

#include <QLabel>
#include <QTest>

namespace vmc::test {
namespace {

TEST(TextColour, ContrastFollowsTheRelativeLuminance) {
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(QColor(204, 255, 204), QColor(204, 255, 204)), 1.0);
    // the mid grey that just passes on white
    EXPECT_NEAR(ContrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
}

// The theme's own text colour where it can be read, black or white where it cannot.
TEST(TextColour, ThemeColourStaysWhereItCanBeRead) {
    const QPalette light = QApplication::style()->standardPalette();
    const QPalette dark = DarkPalette();
    const QColor rowColours[] = {
        {204, 255, 204}, {255, 204, 204}, {238, 238, 255}, {238, 238, 238}, Qt::white};
    for (const QColor& background : rowColours) {
        SCOPED_TRACE(background.name().toStdString());
        EXPECT_EQ(ReadableTextColor(background, light), light.color(QPalette::Text));
        EXPECT_EQ(ReadableTextColor(background, dark), QColor(Qt::black));
    }
    EXPECT_EQ(ReadableTextColor(dark.color(QPalette::Base), dark), dark.color(QPalette::Text));
    EXPECT_EQ(ReadableTextColor(QColor(40, 40, 40), light), QColor(Qt::white));
}

class HeaderContrastTest : public ::testing::TestWithParam<TPaletteCase> {};

TEST_P(HeaderContrastTest, HeadlineOnTheWhiteStripCanBeRead) {
    const TAppPalette palette(GetParam().Dark);
    TvmDialog dialog(nullptr, QStringLiteral("Bearbeiten Sie die Einstellungen und Optionen:"));
    dialog.resize(400, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* header = dialog.findChild<QWidget*>("pnTop");
    ASSERT_NE(header, nullptr);
    const TMeasuredText headline = MeasureText(header->grab().toImage(), header->rect());
    EXPECT_EQ(headline.Background, QColor(Qt::white));
    EXPECT_GE(headline.Contrast, MinTextContrast) << headline;
}

INSTANTIATE_TEST_SUITE_P(Palettes, HeaderContrastTest, ::testing::ValuesIn(PaletteCases), TCaseName());

} // namespace
} // namespace vmc::test
