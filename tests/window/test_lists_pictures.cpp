// Pictures of the lists for the documentation, taken off a real X screen (Xvfb), where a pop-up menu is a
// window of its own that only the screen shows: the job list filtered, its menu, and the log's menu.
#include "test_mainwindow_fixture.h"

#include "vl_filteredit.h"
#include "vmc_joblist.h"
#include "vmc_loglist.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

namespace vmc::test {
namespace {

QImage Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

void Save(const QImage& picture, const QString& name) {
    QDir().mkpath(VMC_SCREENSHOT_DIR);
    const QString path = QString(VMC_SCREENSHOT_DIR) + "/" + name;
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

// Opens the list's menu on the row and takes the screen with it; the menu must be on the picture, which
// the same place of the screen without it shows.
void PictureOfMenu(TvmListView& list, QMenu& menu, int row, const QString& name) {
    const QPoint pos = list.visualRect(list.model()->index(row, 1)).center();
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list.viewport(), &event);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::qWait(300); // the X server draws the menu after it was mapped
    const QImage withMenu = Screen();
    const QRect place = menu.geometry();
    menu.hide();
    QTest::qWait(300);
    EXPECT_NE(withMenu.copy(place), Screen().copy(place)) << name.toStdString();
    Save(withMenu.copy(place.united(list.window()->frameGeometry())), name);
}

class ListPictures : public MainWindowTest {};

TEST_F(ListPictures, FilteredJobListAndTheListsMenus) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    WriteJobFile({{"Sicherung Dokumente", true, "/usr/bin/rsync", "-a /home /media/sicherung"},
                  {"Logrotate", true, "/usr/sbin/logrotate"},
                  {"Sicherung Datenbank", true, "/usr/bin/pg_dump"},
                  {"Mail abholen", false, "/usr/bin/fetchmail"},
                  {"Papierkorb leeren", true, "/usr/bin/gio", "trash --empty"}});
    Open();
    Window().move(0, 0);
    Window().resize(900, 420);
    QTest::qWait(300);
    Window().JobFilter().setText("sicherung");
    QTest::qWait(300);
    Save(Screen().copy(Window().frameGeometry()), "joblist-filtered.png");

    TJobListView& jobs = Window().JobList();
    int row = 0;
    while (!jobs.RowShown(row))
        ++row;
    PictureOfMenu(jobs, Window().JobMenu(), row, "joblist-menu.png");

    Window().WriteLog(lkInfo, "Aufgabe \"Logrotate\" gestartet.");
    Window().WriteLog(lkInfo, "Aufgabe \"Logrotate\" beendet mit Ergebnis 0");
    Window().Pages().setCurrentIndex(1);
    QTest::qWait(300);
    PictureOfMenu(Window().LogList(), Window().LogMenu(), Window().LogList().model()->rowCount() - 2,
                  "log-menu.png");
}

} // namespace
} // namespace vmc::test
