// The real program under a dark desktop theme (Qt's gtk3 platform theme with GTK's Adwaita in its dark
// variant, and the Adwaita-Dark style): the rows keep their state colours and their text is read off the
// screen with a contrast of at least 4.5 : 1, so is the editor's white header strip; and a number typed
// past a spin box's bound keeps its digits and is pulled to the bound when the box is left.
#include "e2e_fixture.h"
#include "text_contrast.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <vector>

namespace vmc::test {
namespace {

QImage Shot(const QString& window, const QString& name) {
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong());
    QDir().mkpath(VMC_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QString(VMC_SCREENSHOT_DIR) + '/' + name + ".png"));
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// The bands of rows painted in the colour: lines of which it fills more than a third, their text
// measured right of the icons at their start.
std::vector<TMeasuredText> RowsOfColour(const QImage& image, const QColor& colour) {
    std::vector<TMeasuredText> rows;
    int top = -1;
    int left = image.width(), right = 0;
    for (int y = 0; y <= image.height(); ++y) {
        int count = 0, first = image.width(), last = 0;
        for (int x = 0; y < image.height() && x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) {
                ++count;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        const bool inside = count > image.width() / 3;
        if (inside && top < 0)
            top = y;
        if (inside) {
            left = std::min(left, first);
            right = std::max(right, last);
        }
        if (!inside && top >= 0) {
            rows.push_back(MeasureText(image, QRect(left + 40, top, right - left - 40, y - top)));
            top = -1;
            left = image.width();
            right = 0;
        }
    }
    return rows;
}

class DarkThemeTest : public ProgramTest {
protected:
    void StartDark() {
        Start(FProgram, [](QProcessEnvironment& env) {
            env.insert("QT_QPA_PLATFORMTHEME", "gtk3");
            env.insert("GTK_THEME", "Adwaita:dark");
            env.insert("QT_STYLE_OVERRIDE", "Adwaita-Dark");
        });
    }
};

TEST_F(DarkThemeTest, RowsHeaderStripAndTypedNumbersUnderADarkTheme) {
    WriteJobFile();
    StartDark();
    const QString log = Path("velmorCron.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadText(log).contains(" > Zeile zwei\r\n"); }, 15000))
        << ReadText(log).toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (FSleeper = ReadText(Path("pid")).trimmed().toInt()) > 0; }, 15000));
    QStringList windows;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (windows = ProgramWindows()).size() == 1; }, 15000));
    const QString mainWindow = windows.first();
    QTest::qWait(1500); // the rows of the last tick are painted

    // The job list: done (grey), running (red), waiting (green), inactive (blue).
    const QImage jobs = Shot(mainWindow, "dark_joblist");
    for (const QColor colour :
         {QColor(238, 238, 238), QColor(255, 204, 204), QColor(204, 255, 204), QColor(238, 238, 255)}) {
        SCOPED_TRACE(colour.name().toStdString());
        const std::vector<TMeasuredText> rows = RowsOfColour(jobs, colour);
        EXPECT_FALSE(rows.empty()) << "no row painted in the colour";
        for (const TMeasuredText& row : rows)
            EXPECT_GE(row.Contrast, MinTextContrast) << row;
    }

    // The event log: information (green) and captured output (grey).
    PressKeys(mainWindow, "alt+p");
    QTest::qWait(500);
    const QImage entries = Shot(mainWindow, "dark_log");
    for (const QColor colour : {QColor(204, 255, 204), QColor(238, 238, 238)}) {
        SCOPED_TRACE(colour.name().toStdString());
        const std::vector<TMeasuredText> rows = RowsOfColour(entries, colour);
        EXPECT_FALSE(rows.empty()) << "no row painted in the colour";
        for (const TMeasuredText& row : rows)
            EXPECT_GE(row.Contrast, MinTextContrast) << row;
    }

    // A new job's editor: its white header strip, then the daily "alle" typed into as a person types.
    PressKeys(mainWindow, "ctrl+n");
    QStringList editor;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = WindowsTitled("Neue geplante Aufgabe")).size() == 1; },
                                15000));
    QTest::qWait(500);
    const QImage dialog = Shot(editor.first(), "dark_editor");
    const std::vector<TMeasuredText> header = RowsOfColour(dialog, Qt::white);
    ASSERT_FALSE(header.empty()) << "no white header strip";
    EXPECT_GE(header.front().Contrast, MinTextContrast) << header.front();

    XdoTool({"type", "--delay", "20", "Getippt"});
    // "Ausführung", the frequency tabs to "täglich", then past the seven days and both times (three
    // fields each) to "alle".
    for (const char* key : {"alt+f", "Tab", "Right"})
        PressKeys(editor.first(), key);
    for (int i = 0; i < 14; ++i)
        PressKeys(editor.first(), "Tab");
    PressKeys(editor.first(), "ctrl+a");
    XdoTool({"type", "--delay", "50", "2000"});
    QTest::qWait(300);
    Shot(editor.first(), "dark_editor_typed");
    // Leaving the box pulls the number to its bound; back in it, Return is the dialog's "Ok" (on the
    // check box after it, the style would take it for a click).
    PressKeys(editor.first(), "Tab");
    QTest::qWait(300);
    Shot(editor.first(), "dark_editor_left");
    PressKeys(editor.first(), "shift+Tab");
    PressKeys(editor.first(), "Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowsTitled("Neue geplante Aufgabe").isEmpty(); }, 15000));

    // The new job is saved at once.
    int interval = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            TJobStorage saved;
            try {
                saved.LoadFromFile(Path("velmorCron.xml").toStdString());
            } catch (const std::exception&) {
                return false;
            }
            for (int i = 0; i < saved.JobList().Count(); ++i)
                if (const TScheduledJob* job = saved.JobList().Items(i); job->Title == "Getippt")
                    interval = job->Frequency == frDaily ? job->Interval : 0;
            return interval >= 0;
        },
        15000));
    EXPECT_EQ(interval, 1440);
    FProgram.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FProgram.state() == QProcess::NotRunning; }, 15000));
}

} // namespace
} // namespace vmc::test
