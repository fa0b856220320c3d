// The real program, copied into a folder of its own, on an X display with a tray host: it runs its jobs,
// keeps a second copy out, ends through Ctrl+X and "Ja", and leaves its job file, backup, log and layout.
#include "e2e_fixture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

namespace vmc::test {
namespace {

TEST_F(ProgramTest, RunsJobsKeepsOneCopyEndsByItsExitCommandAndLeavesItsFiles) {
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "the tray host did not come up";
    WriteJobFile();
    Start(FProgram);

    // The start-up jobs run at the first tick: the output of one reaches the log, the other keeps running.
    const QString log = Path("velmorCron.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadText(log).contains(" > Zeile zwei\r\n"); }, 15000))
        << ReadText(log).toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (FSleeper = ReadText(Path("pid")).trimmed().toInt()) > 0; }, 15000));

    Start(FSecond);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FSecond.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(FSecond.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FSecond.exitCode(), 0);
    EXPECT_TRUE(FSecond.readAllStandardError().isEmpty()) << "a second copy ends silently";
    EXPECT_EQ(FProgram.state(), QProcess::Running);

    QStringList windows;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (windows = ProgramWindows()).size() == 1; }, 15000));
    const QString mainWindow = windows.first();
    QTest::qWait(500); // the rows of the last tick are painted
    QDir().mkpath(VMC_SCREENSHOT_DIR);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(mainWindow.toULongLong());
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString(VMC_SCREENSHOT_DIR) + "/mainwindow.png"));

    // Dialogs carry exactly their own captions, with nothing appended by the toolkit.
    PressKeys(mainWindow, "ctrl+n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowsTitled("Neue geplante Aufgabe").size() == 1; }, 15000));
    PressKeys(WindowsTitled("Neue geplante Aufgabe").value(0), "Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowsTitled("Neue geplante Aufgabe").isEmpty(); }, 15000));

    // Ctrl+X asks while the scheduler is on; "Ja" (the default button) ends the program.
    PressKeys(mainWindow, "ctrl+x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return (windows = ProgramWindows()).size() == 2; }, 15000));
    windows.removeAll(mainWindow);
    PressKeys(windows.first(), "Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return FProgram.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProgram.exitCode(), 0);
    EXPECT_EQ(::kill(FSleeper, 0), 0) << "a job's program outlives the end of the scheduler";

    const QString text = ReadText(log);
    EXPECT_EQ(text.count("[INFO] Jobliste geladen - Aufgabenplaner bereit.\r\n"), 1) << text.toStdString();
    EXPECT_EQ(text.count("[INFO] Aufgabenplaner aktiviert.\r\n"), 1);
    EXPECT_TRUE(text.contains("\r\n > Zeile eins\r\n > Zeile zwei\r\n"));
    EXPECT_TRUE(text.contains("[INFO] Aufgabe \"Ausgabe\" beendet mit Ergebnis 0\r\n"));

    // The job file was saved after the run and at the end; the one before the last save is the backup.
    for (const char* name : {"velmorCron.xml", "velmorCron.bak"}) {
        SCOPED_TRACE(name);
        TJobStorage saved;
        ASSERT_NO_THROW(saved.LoadFromFile(Path(name).toStdString()));
        ASSERT_TRUE(saved.LoadComplete());
        ASSERT_EQ(saved.JobList().Count(), 4);
        EXPECT_EQ(saved.JobList().Items(1)->Title, "Läuft");
        EXPECT_GT(saved.JobList().Items(0)->LastRun(), 0);
        EXPECT_GT(saved.JobList().Items(1)->LastRun(), 0);
        EXPECT_EQ(saved.JobList().Items(2)->LastRun(), 0);
    }
    EXPECT_TRUE(ReadText(Path("velmorCron.xml")).contains("\r\n"));

    const QString ini = ReadText(Path("config/velmor/velmorCron.ini"));
    for (const char* line :
         {"[Window]", "Maximized=0", "[Columns]", "Tasks0=", "Log2=", "[Sort]", "Column=-1", "Direction=0",
          "[Toolbar_tbMenue]", "[Toolbar_tbToolbar]", "DockedTo=doTop"})
        EXPECT_TRUE(ini.contains(line)) << line << "\n" << ini.toStdString();
    EXPECT_FALSE(QFile::exists(Path("velmorCron.ini"))) << "the layout lives in the user's folder";
}

// A first start without a job file, ended by a termination signal: the end is the orderly one, so the job
// file is written (with no backup, as there was no file before) and so is the layout.
TEST_F(ProgramTest, FirstStartEndedBySignalWritesJobFileWithoutBackupAndLayout) {
    Start(FProgram);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProgramWindows().size() == 1; }, 15000));
    FProgram.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FProgram.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(FProgram.exitStatus(), QProcess::NormalExit);
    TJobStorage saved;
    ASSERT_NO_THROW(saved.LoadFromFile(Path("velmorCron.xml").toStdString()));
    EXPECT_EQ(saved.JobList().Count(), 0);
    EXPECT_FALSE(QFile::exists(Path("velmorCron.bak")));
    EXPECT_TRUE(ReadText(Path("config/velmor/velmorCron.ini")).contains("[Toolbar_tbToolbar]"));
}

// A run that fails shows a notice through the tray icon; the picture of the desktop shows it.
TEST_F(ProgramTest, FailedRunShowsANoticeAndIsKeptInTheHistory) {
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "the tray host did not come up";
    WriteJobFile([](TJobStorage& storage) {
        TScheduledJob& job = *storage.JobList().Add();
        job.Active = true;
        job.Title = "Datenbank prüfen";
        job.Frequency = frStartUp;
        job.Command = "/bin/sh";
        job.Parameters = "-c \"exit 3\"";
    });
    Start(FProgram);
    const QString log = Path("velmorCron.log");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadText(log).contains("Aufgabe \"Datenbank prüfen\" beendet mit Ergebnis 3"); }, 15000))
        << ReadText(log).toStdString();
    QTest::qWait(1500); // the notice is painted
    QDir().mkpath(VMC_SCREENSHOT_DIR);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString(VMC_SCREENSHOT_DIR) + "/notification.png"));
    FProgram.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FProgram.state() == QProcess::NotRunning; }, 15000));
    EXPECT_TRUE(QFile::exists(Path("velmorCron.db")));
}

} // namespace
} // namespace vmc::test
