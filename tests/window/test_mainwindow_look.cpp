// What a person sees of the main window: the status bar's text whole and readable with a larger font and
// under a light and a dark palette, and the tray icon's pictures and tool tips of the scheduler's states.
#include "test_mainwindow_fixture.h"
#include "text_contrast.h"
#include "vl_artwork.h"
#include "vmc_joblist.h"
#include "vmc_tray.h"
#include "vmc_traystate.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <functional>

namespace vmc::test {
namespace {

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

// The parts of a picture: which pixels of a quarter differ from the program's icon, and whether any of
// them is the red of the failure's mark.
struct TQuarter {
    int Changed = 0;
    bool Red = false;
};

TQuarter Compare(const QImage& picture, const QImage& program, bool right, bool bottom) {
    TQuarter quarter;
    const int half = picture.width() / 2;
    for (int y = bottom ? half : 0; y < (bottom ? picture.height() : half); ++y)
        for (int x = right ? half : 0; x < (right ? picture.width() : half); ++x) {
            const QColor p = picture.pixelColor(x, y);
            if (picture.pixel(x, y) != program.pixel(x, y))
                ++quarter.Changed;
            if (p.alpha() > 200 && p.red() > 180 && p.green() < 60 && p.blue() < 60)
                quarter.Red = true;
        }
    return quarter;
}

bool AllGrey(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor p = picture.pixelColor(x, y);
            if (p.alpha() > 0 && (p.red() != p.green() || p.green() != p.blue()))
                return false;
        }
    return true;
}

// On: the program's icon itself. Off: the same shape without colours. A failure: a red mark at the
// bottom right, gone once seen. Jobs running: a mark at the bottom left. Each mark leaves the rest as it is.
TEST(TrayState, StatesShowAsMarksOnTheProgramIcon) {
    const int size = 32;
    const QImage program =
        DrawProgramIcon(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    TTrayState state;
    state.SetSchedulerActive(true);
    EXPECT_EQ(state.Picture(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), program);

    state.SetSchedulerActive(false);
    const QImage off = state.Picture(size).toImage();
    EXPECT_NE(off.convertToFormat(QImage::Format_ARGB32_Premultiplied), program);
    EXPECT_TRUE(AllGrey(off));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ(off.pixelColor(x, y).alpha(), program.pixelColor(x, y).alpha()) << x << "," << y;

    state.SetSchedulerActive(true);
    state.SetFailure(QStringLiteral("Sicherung"), QDateTime::currentDateTime());
    const QImage failed = state.Picture(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(Compare(failed, program, true, true).Red);
    EXPECT_GT(Compare(failed, program, true, true).Changed, size);
    EXPECT_EQ(Compare(failed, program, false, false).Changed, 0);
    EXPECT_EQ(Compare(failed, program, true, false).Changed, 0);
    EXPECT_EQ(Compare(failed, program, false, true).Changed, 0);

    state.Seen();
    state.SetRunning(2);
    const QImage running = state.Picture(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_GT(Compare(running, program, false, true).Changed, size);
    EXPECT_FALSE(Compare(running, program, false, true).Red);
    EXPECT_EQ(Compare(running, program, true, true).Changed, 0);
    EXPECT_EQ(Compare(running, program, false, false).Changed, 0);
}

struct TTipCase : TNamedCase {
    bool Active;
    int Running;
    bool Failed;
    const char* Tip;
};

class TrayToolTip : public ::testing::TestWithParam<TTipCase> {};

TEST_P(TrayToolTip, SaysTheStateInWords) {
    const TTipCase& c = GetParam();
    TTrayState state;
    state.SetSchedulerActive(c.Active);
    state.SetRunning(c.Running);
    if (c.Failed) {
        state.SetFailure(QStringLiteral("Sicherung"), QDateTime(QDate::currentDate(), QTime(2, 0)));
        state.Seen(); // the mark goes, the words stay
    }
    EXPECT_EQ(state.ToolTip(), QString::fromUtf8(c.Tip));
}

INSTANTIATE_TEST_SUITE_P(
    States, TrayToolTip,
    ::testing::Values(
        TTipCase{"Off", false, 0, false, "velmorCron – Aufgabenplaner angehalten"},
        TTipCase{"On", true, 0, false, "velmorCron – Aufgabenplaner aktiviert"},
        TTipCase{"OneRunning", true, 1, false, "velmorCron – Aufgabenplaner aktiviert · 1 Aufgabe läuft"},
        TTipCase{
            "TwoRunningAfterAFailure", true, 2, true,
            "velmorCron – Aufgabenplaner aktiviert · 2 Aufgaben laufen · zuletzt Fehler: Sicherung, 02:00"},
        TTipCase{"OffAfterAFailure", false, 0, true,
                 "velmorCron – Aufgabenplaner angehalten · zuletzt Fehler: Sicherung, 02:00"}),
    TCaseName());

// The window feeds the tray icon: the scheduler's switch, the runs under way, and a failure whose mark
// stays until the window is shown.
TEST_F(MainWindowTest, TrayIconFollowsTheSchedulerTheRunsAndAFailureUntilTheWindowIsShown) {
    const std::string pidFile = Path("pid");
    WriteJobFile({{"Warten", true, "/bin/sh", "-c \"echo $$ > '" + pidFile + "'; exec sleep 30\""},
                  {"Sicherung", true, "/bin/sh", "-c \"exit 3\""}});
    Open();
    const TTrayIcon& tray = Window().Tray();
    EXPECT_EQ(tray.State().ToolTip(), "velmorCron – Aufgabenplaner angehalten");
    Window().SetSchedulerActive(true);
    EXPECT_EQ(Window().Tray().Icon().toolTip(), "velmorCron – Aufgabenplaner aktiviert");
    Window().SetSchedulerActive(false);

    Window().JobList().SelectJob(0);
    ASSERT_GT(RunSelectedUntilPid(pidFile), 0);
    EXPECT_EQ(tray.State().Running(), 1);
    EXPECT_EQ(Window().Tray().Icon().toolTip(), "velmorCron – Aufgabenplaner angehalten · 1 Aufgabe läuft");

    Window().hide();
    Window().JobList().SelectJob(1);
    Actions().acJobExecute->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.State().FailureUnseen(); }));
    EXPECT_TRUE(Window().Tray().Icon().toolTip().contains(" · zuletzt Fehler: Sicherung, "));
    const QImage marked = Window().Tray().Icon().icon().pixmap(32).toImage();
    Window().Tray().ShowMainForm();
    EXPECT_FALSE(tray.State().FailureUnseen());
    EXPECT_NE(Window().Tray().Icon().icon().pixmap(32).toImage(), marked);
    Window().JobList().SelectJob(0);
    QTest::keyClick(&Window(), Qt::Key_F2, Qt::ControlModifier); // the waiting job's supervision ends
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray.State().Running() == 0; }));
}

// The tray icon's pictures side by side, large, for the documentation.
TEST(Screenshots, TrayStates) {
    const int size = 64;
    const std::function<void(TTrayState&)> states[] = {
        [](TTrayState& s) { s.SetSchedulerActive(false); }, [](TTrayState& s) { s.SetSchedulerActive(true); },
        [](TTrayState& s) {
            s.SetSchedulerActive(true);
            s.SetRunning(2);
        },
        [](TTrayState& s) {
            s.SetSchedulerActive(true);
            s.SetFailure(QStringLiteral("Sicherung"), QDateTime::currentDateTime());
        }};
    QImage sheet(static_cast<int>(std::size(states)) * (size + 16) + 16, size + 32,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(53, 53, 53));
    QPainter painter(&sheet);
    for (size_t i = 0; i < std::size(states); ++i) {
        TTrayState state;
        states[i](state);
        painter.drawPixmap(16 + static_cast<int>(i) * (size + 16), 16, state.Picture(size));
    }
    painter.end();
    ASSERT_TRUE(QDir().mkpath(VMC_SCREENSHOT_DIR));
    EXPECT_TRUE(sheet.save(QString(VMC_SCREENSHOT_DIR) + "/tray_states.png"));
}

} // namespace
} // namespace vmc::test
