// Failure notices reach the desktop's notification service, here a real dunst on the test's own session
// bus, and fall back to the tray icon's message where no service answers.
#include "vmc_notices.h"
#include "vmc_runrecord.h"
#include "vmc_tray.h"

#include <QAction>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vmc;

namespace {

// What dunst was given: its notices are closed into its history, which it tells as JSON.
QString DunstHistory() {
    QProcess::execute("dunstctl", {"close-all"});
    QProcess history;
    history.start("dunstctl", {"history"});
    EXPECT_TRUE(history.waitForFinished(10000));
    return QString::fromUtf8(history.readAllStandardOutput());
}

class NoticeDaemon : public ::testing::Test {
protected:
    NoticeDaemon() {
        FDunst.start("dunst", {});
        EXPECT_TRUE(FDunst.waitForStarted());
        // Asked before it has its name, the bus would start a second dunst of its own.
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.Notifications"));
            },
            10000));
    }
    ~NoticeDaemon() override {
        FDunst.terminate();
        FDunst.waitForFinished();
    }

    QProcess FDunst;
};

TEST_F(NoticeDaemon, AFailureIsANoticeOfTheService) {
    QWidget window;
    QMenu menu;
    QAction restore("velmorCron &anzeigen");
    TTrayIcon tray(window, &menu, &restore);
    TRunRecord run;
    run.FTitle = "Sicherung";
    run.FExitCode = -3;
    tray.ShowFailure(run);
    QString history;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (history = DunstHistory()).contains("Sicherung"); }, 10000));
    EXPECT_TRUE(history.contains("Aufgabe „Sicherung“ fehlgeschlagen")) << history.toStdString();
    EXPECT_TRUE(history.contains("Ergebnis: ")) << history.toStdString();
}

TEST(Notices, WithoutAServiceTheFallbackShowsIt) {
    TDesktopNotices notices(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                          QStringLiteral("keiner")));
    bool shown = false;
    notices.Notify("Aufgabe fehlgeschlagen", "Ergebnis: Fehler (1)", [&] { shown = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 2000));
}

} // namespace
