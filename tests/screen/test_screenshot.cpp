// Screenshot names in the data folder and a real grab of the offscreen screen written as PNG.
#include "case_name.h"
#include "engine_fixture.h"
#include "vmc_paths.h"
#include "vmc_pngwriter.h"
#include "vmc_screengrab.h"
#include "vmc_screenshot.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vmc;
using namespace vmc::test;

// The constructor installs the grab and the destructor replaces it with an empty one. GoogleTest
// builds a new fixture for each test, so a test may take the grab away without changing what the
// next one finds.
class ScreenShotTest : public EngineTest {
protected:
    ScreenShotTest() { InstallScreenGrab(); }
    ~ScreenShotTest() override { SetScreenGrab({}); }
};

// The daemon installs no grab: its runs take no picture, leave no file and say why at once.
TEST_F(ScreenShotTest, WithoutAnInstalledGrabNoPictureIsTaken) {
    SetScreenGrab({});
    const std::string path = NewScreenShotFileName();
    QString failure;
    // The lambda writes into a local that is read right after the call, so the reason has to
    // arrive before TakeScreenShot returns.
    TakeScreenShot(path, nullptr, [&](const QString& why) { failure = why; });
    EXPECT_EQ(failure, "ohne Fenster nimmt das Programm keine Bildschirmfotos auf");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ScreenShotTest, TheNextNameIsTheFirstFreeOne) {
    struct Case : TNamedCase {
        std::vector<std::string> Present;
        std::string Expected;
    } cases[] = {
        {"NoneYet", {}, "shot0.png"},
        {"NextAfterTwo", {"shot0.png", "shot1.png"}, "shot2.png"},
        {"FirstGap", {"shot1.png"}, "shot0.png"},
        {"MiddleGap", {"shot0.png", "shot2.png"}, "shot1.png"},
    };
    // MiddleGap tells the first free number from the highest plus one: with shot0 and shot2
    // present the answer is shot1, not shot3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one data folder. Without this sweep FirstGap would still find shot0.png
        // from NextAfterTwo and could not get that name.
        for (const auto& entry : fs::directory_iterator(DataFolder()))
            if (entry.path().extension() == ".png")
                fs::remove(entry.path());
        for (const std::string& name : c.Present)
            WriteFile(Path(name), "x");
        EXPECT_EQ(NewScreenShotFileName(), (fs::path(DataFolder()) / c.Expected).string());
        EXPECT_EQ(fs::exists(fs::path(DataFolder()) / c.Expected), false); // nothing is created
    }
}

TEST_F(ScreenShotTest, TheGrabOfTheWholeScreenDecodesAgain) {
    const std::string path = NewScreenShotFileName();
    ASSERT_TRUE(CaptureScreen(path));
    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // QScreen gives its size in device-independent pixels, the picture has real ones: 800 × 600 at
    // a ratio of 2 must decode as 1600 × 1200.
    const QSize size = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(image.size(), size * QGuiApplication::primaryScreen()->devicePixelRatio());
}

TEST_F(ScreenShotTest, ThePngKeepsThePicture) {
    QImage picture(7, 3, QImage::Format_RGB32);
    // Red depends on x alone and green on y alone, so no two pixels are equal and a swapped row,
    // column or channel shows. The largest values, 180, 160 and 255, stay within a byte.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 30, y * 80, 255 - x * 10));
    const std::string path = Path("picture.png");
    ASSERT_TRUE(WritePng(picture, path));
    // Compared for equality under the full mask: a single bit for group or others fails the test.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const QImage back(QString::fromStdString(path));
    ASSERT_EQ(back.size(), picture.size());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            EXPECT_EQ(back.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
}

TEST_F(ScreenShotTest, AFailedWriteLeavesNoFile) {
    EXPECT_FALSE(WritePng(QImage(), Path("empty.png")));
    EXPECT_FALSE(WritePng(QImage(4, 4, QImage::Format_RGB32), Path("missing/folder/x.png")));
    EXPECT_FALSE(CaptureScreen(Path("missing/folder/shot0.png")));
    std::vector<std::string> left;
    // Searches the whole path, not the extension, so a leftover such as "empty.png.tmp" would
    // count too.
    for (const auto& entry : fs::recursive_directory_iterator(FDir.path().toStdString()))
        if (entry.path().string().find(".png") != std::string::npos)
            left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty());
}
