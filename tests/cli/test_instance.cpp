// The one-copy lock of the real program without a display: a lock file made read-only, a file another
// user made first where the lock once lived, a lock file that is not the user's, a copy held up before it
// wrote its id, and many copies started at once.
#include "program_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace vmc::test {
namespace {

constexpr uid_t OtherUser = 65534; // nobody

class InstanceTest : public ProgramTest {
protected:
    InstanceTest() { TJobStorage().SaveToFile(JobFile()); }

    // The folder and everything in it belong to the user.
    void GiveTo(uid_t uid) const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(FDir.path().toStdString()))
            EXPECT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
        EXPECT_EQ(::chown(FDir.path().toLocal8Bit().constData(), uid, uid), 0);
    }

    // The scheduler without a display, started and running; its output so far in out.
    void StartScheduler(QProcess& program, QString& out) const {
        Start(program, {"--headless"});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(WaitForOutput(program, out, "Aufgabenplaner aktiviert."))
            << out.toStdString() << program.readAllStandardError().toStdString();
    }

    static void End(QProcess& program) {
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(30000));
    }

    static mode_t Mode(const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    }

    static QString Holder(const QProcess& program) {
        return "läuft bereits als Prozess " + QString::number(program.processId()) + " ";
    }
};

// A user may make the lock file read-only, by hand or with a tool. Root may write it all the same, so as
// root the program runs as another user here.
TEST_F(InstanceTest, ReadOnlyLockFileStillKeepsASecondCopyOut) {
    const QString lock = Path("run/VELMOR_CRON_V1");
    WriteFile(lock.toStdString(), "");
    ASSERT_EQ(::chmod(lock.toLocal8Bit().constData(), S_IRUSR), 0);
    if (::geteuid() == 0) {
        GiveTo(OtherUser);
        FRunAs = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    QProcess first;
    QString out;
    StartScheduler(first, out);

    const TProgramResult second = Run({"--headless"}, 15000);
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_TRUE(second.Err.contains(Holder(first))) << second.Err.toStdString();
    EXPECT_FALSE(second.Out.contains("Aufgabenplaner aktiviert.")) << second.Out.toStdString();
    EXPECT_EQ(Mode(lock), 0600u);
    End(first);
}

// Without a runtime folder the lock once lived in the temp folder, where another user could make the file
// first, hold it and write a process id into it. The lock lives in the user's own data folder instead,
// owner-only, with the holder's process id.
TEST_F(InstanceTest, FileOfAnotherUserInTheTempFolderNeitherHoldsNorNamesTheLock) {
    QDir().mkpath(Path("tmp"));
    ::chmod(Path("tmp").toLocal8Bit().constData(), 01777);
    const std::string planted = Path("tmp/VELMOR_CRON_V1-%1").arg(::getuid()).toStdString();
    WriteFile(planted, "4711\n");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(planted.c_str(), OtherUser, OtherUser), 0);
    }
    const int held = ::open(planted.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &range), 0);
    FEnvironment = [this](QProcessEnvironment& env) {
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", Path("tmp"));
        env.insert("XDG_DATA_HOME", Path("data"));
    };

    QProcess program;
    QString out;
    StartScheduler(program, out);
    const QString lock = Path("data/velmor/VELMOR_CRON_V1");
    EXPECT_EQ(Mode(lock), 0600u);
    EXPECT_EQ(ReadFile(lock.toStdString()), std::to_string(program.processId()) + "\n");
    EXPECT_TRUE(Run({"--headless"}, 15000).Err.contains(Holder(program)));
    End(program);
    ::close(held);
}

// A lock file that belongs to another user is never used: it could be held by them, or name any process.
TEST_F(InstanceTest, LockFileOfAnotherUserIsRefusedWithAClearMessage) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const QString lock = Path("run/VELMOR_CRON_V1");
    WriteFile(lock.toStdString(), "4711\n");
    ASSERT_EQ(::chown(lock.toLocal8Bit().constData(), OtherUser, OtherUser), 0);

    const TProgramResult refused = Run({"--headless"}, 15000);
    EXPECT_EQ(refused.ExitCode, 3);
    EXPECT_TRUE(refused.Err.contains("velmorCron: Die Sperrdatei \"" + lock +
                                     "\" gehört dem Benutzer \"nobody\", nicht \"root\"; sie muss entfernt "
                                     "werden; velmorCron startet nicht"))
        << refused.Err.toStdString();
    EXPECT_FALSE(refused.Out.contains("Aufgabenplaner")) << refused.Out.toStdString();
    EXPECT_EQ(ReadFile(lock.toStdString()), "4711\n");
}

// Whether a process waits for a lock on the file with this inode.
bool LockWaitedFor(ino_t inode) {
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray file = ":" + QByteArray::number(static_cast<qulonglong>(inode)) + " ";
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("-> ") && line.contains(file))
            return true;
    return false;
}

// A copy may be held up between taking the lock and writing its process id. Here the test is that copy:
// it holds the lock as a copy that is still starting holds it (byte 0 for the run, byte 1 while it starts,
// and the whole file for older copies) and writes its id only once the second start has come to the lock.
// The second start waits for it rather than naming no one.
TEST_F(InstanceTest, SecondStartNamesACopyHeldUpBeforeItWroteItsId) {
    const int fd =
        ::open(Path("run/VELMOR_CRON_V1").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_len = 2;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &range), 0);
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);

    QProcess second;
    Start(second, {"--headless"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return second.state() == QProcess::NotRunning || LockWaitedFor(info.st_ino); }, 30000));
    const std::string id = std::to_string(::getpid()) + "\n";
    ASSERT_EQ(::pwrite(fd, id.data(), id.size(), 0), static_cast<ssize_t>(id.size()));
    range.l_type = F_UNLCK;
    range.l_start = 1;
    range.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &range), 0);

    ASSERT_TRUE(second.waitForFinished(30000));
    const QString err = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(err.contains("läuft bereits als Prozess " + QString::number(::getpid()) + " "))
        << err.toStdString();
    ::close(fd);
}

// Twenty copies started at once: one runs, and every other one names it.
TEST_F(InstanceTest, TwentyStartsAtOnceLeaveOneRunningThatAllOthersName) {
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < 20; ++i) {
        copies.push_back(std::make_unique<QProcess>());
        Start(*copies.back(), {"--headless"});
    }
    QProcess* running = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            int ended = 0;
            for (const auto& copy : copies) {
                if (copy->state() == QProcess::NotRunning)
                    ++ended;
                else
                    running = copy.get();
            }
            return ended == 19;
        },
        60000));
    for (const auto& copy : copies) {
        if (copy.get() == running)
            continue;
        EXPECT_EQ(copy->exitCode(), 0);
        const QString err = QString::fromUtf8(copy->readAllStandardError());
        EXPECT_TRUE(err.contains(Holder(*running))) << err.toStdString();
    }
    End(*running);
}

} // namespace
} // namespace vmc::test
