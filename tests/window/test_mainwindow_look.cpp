// What a person sees of the main window under a desktop theme: the status bar's text whole and readable
// with a larger font and under a light and a dark palette.
#include "test_mainwindow_fixture.h"
#include "text_contrast.h"

#include <QLabel>
#include <QTest>

namespace vmc::test {
namespace {

// A desktop font a few points larger than the platform's, as the gtk3 theme gives.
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

class MainWindowLookTest : public MainWindowTest, public ::testing::WithParamInterface<TPaletteCase> {
protected:
    TAppPalette FPalette{GetParam().Dark};
    TLargerFont FFont;
};

TEST_P(MainWindowLookTest, StatusTextIsWholeAndCanBeRead) {
    Open().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    auto* panel = Window().findChild<QLabel*>("sbStatusPanel0");
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->width(), 170);
    for (const bool active : {true, false}) {
        Window().SetSchedulerActive(active);
        SCOPED_TRACE(panel->text().toStdString());
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
        const TMeasuredText text = MeasureText(panel->grab().toImage(), panel->contentsRect());
        EXPECT_GE(text.Contrast, MinTextContrast) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, MainWindowLookTest, ::testing::ValuesIn(PaletteCases), TCaseName());

} // namespace
} // namespace vmc::test
