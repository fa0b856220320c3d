// The failure mail's picture in a real Wayland session, where only the desktop's screenshot portal can take
// one: tests/support/run_wayland_session.sh starts a headless sway with a screen of VMC_SCREEN_WIDTH ×
// VMC_SCREEN_HEIGHT, the portal with its wlroots backend, and this program in that session.
#include "engine_fixture.h"
#include "vmc_jobthread.h"
#include "vmc_screengrab.h"
#include "vmc_screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <unistd.h>

#include <string>
#include <vector>

using namespace vmc;
using namespace vmc::test;

namespace {

// This user's pictures in the shared temporary folder, where a portal backend may put its own.
std::vector<std::string> TemporaryPictures() {
    std::vector<std::string> names;
    for (const QFileInfo& file :
         QDir(QStringLiteral("/tmp")).entryInfoList({QStringLiteral("*.png")}, QDir::Files))
        if (file.ownerId() == ::getuid())
            names.push_back(file.fileName().toStdString());
    return names;
}

} // namespace

class PortalShotTest : public EngineTest {
protected:
    PortalShotTest() { InstallScreenGrab(); }
    ~PortalShotTest() override { SetScreenGrab({}); }
};

TEST_F(PortalShotTest, AHungJobsFailureMailCarriesAPictureOfTheWholeScreen) {
    ASSERT_TRUE(WaylandSession());
    const std::vector<std::string> picturesBefore = TemporaryPictures();
    TScheduledJob& job = NewJob("sleep", "30");
    job.MaxTimeOut = 1;
    job.KillProcess = true;
    job.FailureMail.Enabled = job.FailureMail.AttachScreenShot = true;
    FEngine.Run(job);
    ASSERT_TRUE(job.IsRunning());
    const int logBefore = FLog.Count();
    FClock.AdvanceMSecs(60001);
    job.FJobThread->HandleTimeOut();
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(job.FExitCode, ecTimedOutEnded);
    for (int i = logBefore; i < FLog.Count(); ++i)
        EXPECT_NE(FLog.Entry(i).Kind, lkWarning) << FLog.Entry(i).Text.toStdString();
    const QString picture = QString::fromStdString(job.FailureMail.FScreenShotFile);
    ASSERT_FALSE(picture.isEmpty());
    QImageReader reader(picture);
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(VMC_SCREEN_WIDTH, VMC_SCREEN_HEIGHT));
    EXPECT_EQ(TemporaryPictures(), picturesBefore) << "the portal's own copy is left behind";
}
