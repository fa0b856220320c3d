// The folder a job waits for: made and removed below a parent that does not exist yet, and a mount point
// named in a file system table, with a real tmpfs mounted on it (as root).
#include "test_files.h"
#include "vmc_folderwatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <unistd.h>

using namespace vmc;

namespace {

// Each change is told within a second, without anybody looking.
bool ToldWithinASecond(TFolderWatch& watch, const std::function<void()>& change) {
    const QSignalSpy changed(&watch, &TFolderWatch::Changed);
    change();
    return QTest::qWaitFor([&] { return changed.count() > 0; }, 1000);
}

TEST(FolderWatchTest, AFolderMadeAndRemovedIsToldAtOnce) {
    QTemporaryDir dir;
    const std::string folder = dir.filePath("media/backup").toStdString();
    TFolderWatch watch;
    watch.Watch({folder});
    EXPECT_FALSE(watch.Present(folder));
    EXPECT_TRUE(ToldWithinASecond(watch, [&] { QDir().mkpath(dir.filePath("media")); }));
    EXPECT_FALSE(watch.Present(folder));
    EXPECT_TRUE(ToldWithinASecond(watch, [&] { QDir().mkpath(dir.filePath("media/backup")); }));
    EXPECT_TRUE(watch.Present(folder));
    EXPECT_TRUE(watch.Present(folder + "/")) << "a closing slash names the same folder";
    EXPECT_TRUE(ToldWithinASecond(watch, [&] { QDir().rmdir(dir.filePath("media/backup")); }));
    EXPECT_FALSE(watch.Present(folder));
    QFile file(dir.filePath("media/backup"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(watch.Present(folder)) << "a file is no folder";
}

// A mount point the table names is there only while something is mounted on it.
TEST(FolderWatchTest, AMountPointCountsWhileMounted) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath("backup drive");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const QString fstab = dir.filePath("fstab");
    QString escaped = mountPoint;
    escaped.replace(' ', "\\040");
    test::WriteFile(fstab.toStdString(),
                    "# the drive\nLABEL=backup " + escaped.toStdString() + " ext4 noauto 0 2\n");
    TFolderWatch::SetFsTabForTests(fstab.toStdString());
    TFolderWatch watch;
    watch.Watch({mountPoint.toStdString()});
    EXPECT_FALSE(watch.Present(mountPoint.toStdString())) << "the empty mount point";
    bool mounted = false;
    const bool told = ToldWithinASecond(watch, [&] {
        mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", mountPoint}) == 0;
    });
    if (!mounted) {
        TFolderWatch::SetFsTabForTests("/etc/fstab");
        GTEST_SKIP() << "mounting is not allowed here";
    }
    EXPECT_TRUE(told);
    EXPECT_TRUE(watch.Present(mountPoint.toStdString()));
    EXPECT_TRUE(ToldWithinASecond(watch, [&] { QProcess::execute("umount", {mountPoint}); }));
    EXPECT_FALSE(watch.Present(mountPoint.toStdString()));
    TFolderWatch::SetFsTabForTests("/etc/fstab");
}

} // namespace
