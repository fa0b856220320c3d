// The lists in the main window: their pop-up menus, what the menus' commands do, and the filters with
// Ctrl+F.
#include "test_mainwindow_fixture.h"

#include "vl_filteredit.h"
#include "vmc_historypage.h"
#include "vmc_joblist.h"
#include "vmc_loglist.h"
#include "vmc_timeline.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

namespace vmc::test {
namespace {

// The entries as a person reads them: "-" for a separator, "(aus)" after one that cannot be chosen.
QStringList Entries(const QMenu& menu) {
    QStringList entries;
    for (const QAction* action : menu.actions())
        entries << (action->isSeparator() ? QStringLiteral("-")
                                          : QString(action->text()).remove(u'&') +
                                                (action->isEnabled() ? QString() : QStringLiteral(" (aus)")));
    return entries;
}

QAction* Entry(const QMenu& menu, const char* name) {
    return menu.findChild<QAction*>(name);
}

class ListMenusTest : public MainWindowTest {
protected:
    // A right click on the row, as the mouse gives it: the press, then the menu's event.
    void RightClick(TvmListView& list, int row) {
        EXPECT_GE(row, 0);
        const QPoint pos = list.visualRect(list.model()->index(row, 1)).center();
        QTest::mousePress(list.viewport(), Qt::RightButton, {}, pos);
        QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, pos);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list.viewport(), &event);
    }
    QStringList MenuAt(TvmListView& list, QMenu& menu, int row) {
        RightClick(list, row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
        const QStringList entries = Entries(menu);
        menu.hide();
        return entries;
    }
    // The log's row of the newest entry with this text.
    int LogRow(const QString& text) const { return static_cast<int>(LogTexts().lastIndexOf(text)); }
    void ShowLogPage() {
        Window().Pages().setCurrentWidget(Window().findChild<QWidget*>("tsLog"));
        QApplication::processEvents();
    }
};

TEST_F(ListMenusTest, JobMenuHasTheJobCommandsWithTheStatesTheWindowGivesThem) {
    WriteJobFile({{"Sicherung"}, {"Alt", false}});
    Open();
    TJobListView& list = Window().JobList();
    EXPECT_EQ(MenuAt(list, Window().JobMenu(), JobRows().FindRow(0)),
              QStringList({"Neue Aufgabe...", "Eigenschaften...", "Löschen", "Zuletzt ausgeführt...", "-",
                           "Jetzt ausführen", "Abbrechen (aus)", "-", "Aufgabe ausgesetzt", "-",
                           "Verlauf anzeigen"}));
    EXPECT_EQ(Window().SelectedJobIndex(), 0);
    // The inactive job neither runs now nor can be suspended.
    EXPECT_EQ(MenuAt(list, Window().JobMenu(), JobRows().FindRow(1)),
              QStringList({"Neue Aufgabe...", "Eigenschaften...", "Löschen", "Zuletzt ausgeführt...", "-",
                           "Jetzt ausführen (aus)", "Abbrechen (aus)", "-", "Aufgabe ausgesetzt (aus)", "-",
                           "Verlauf anzeigen"}));
    EXPECT_EQ(Window().SelectedJobIndex(), 1);
    // The menu's commands are the window's own.
    EXPECT_EQ(Window().JobMenu().actions().first(), Actions().acJobNew);
}

TEST_F(ListMenusTest, JobMenuOnNoJobOffersOnlyANewOne) {
    WriteJobFile({});
    Open();
    TJobListView& list = Window().JobList();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            list.viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(list.viewport(), &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().JobMenu().isVisible(); }));
    EXPECT_EQ(Entries(Window().JobMenu()),
              QStringList({"Neue Aufgabe...", "Eigenschaften... (aus)", "Löschen (aus)",
                           "Zuletzt ausgeführt... (aus)", "-", "Jetzt ausführen (aus)", "Abbrechen (aus)",
                           "-", "Aufgabe ausgesetzt (aus)", "-", "Verlauf anzeigen (aus)"}));
    Window().JobMenu().hide();
}

// The history page asks for its runs when it comes to the front; the job's row is selected once they
// are there.
TEST_F(ListMenusTest, HistoryCommandShowsTheJobsRowOnTheHistoryPage) {
    WriteJobFile({{"Logrotate"}, {"Sicherung"}});
    Open();
    THistoryPage& page = Window().History();
    QSignalSpy requests(&page, &THistoryPage::RangeRequested);
    Window().JobList().SelectJob(1);
    Entry(Window().JobMenu(), "acJobHistory")->trigger();
    EXPECT_EQ(Window().Pages().currentWidget()->objectName(), "tsHistory");
    ASSERT_EQ(requests.size(), 1);
    QVector<TRunRecord> runs;
    for (int i = 0; i < Jobs().Count(); ++i) {
        TRunRecord run;
        run.FJobId = QString::fromStdString(Jobs().Items(i)->Id());
        run.FTitle = QString::fromStdString(Jobs().Items(i)->Title);
        run.FEndUtc = requests.last()[1].toDateTime();
        run.FStartUtc = run.FEndUtc.addSecs(-600);
        runs << run;
    }
    page.SetRuns(requests.last()[0].toDateTime(), requests.last()[1].toDateTime(), runs);
    const TTimelineView& timeline = page.Timeline();
    ASSERT_GE(timeline.SelectedRow(), 0);
    EXPECT_EQ(timeline.Rows().Row(timeline.SelectedRow()).FTitle, "Sicherung");
    EXPECT_EQ(Window().SelectedJobIndex(), 1);
}

TEST_F(ListMenusTest, LogMenuGoesToTheJobAnEntryNamesAndOnlyToOneThatExists) {
    WriteJobFile({{"Logrotate"}, {"Sicherung Server"}});
    Open();
    Window().WriteLog(lkInfo, "Aufgabe \"Sicherung Server\" gestartet.");
    Window().WriteLog(lkInfo, "Aufgabe \"Gelöscht\" gestartet.");
    ShowLogPage();
    TLogListView& log = Window().LogList();
    QMenu& menu = Window().LogMenu();
    EXPECT_EQ(MenuAt(log, menu, LogRow("Aufgabe \"Gelöscht\" gestartet.")),
              QStringList({"Kopieren", "Alles kopieren", "-", "Zur Aufgabe (aus)"}));
    EXPECT_EQ(MenuAt(log, menu, LogRow("Jobliste geladen - Aufgabenplaner bereit.")).last(),
              "Zur Aufgabe (aus)");
    EXPECT_EQ(MenuAt(log, menu, LogRow("Aufgabe \"Sicherung Server\" gestartet.")).last(), "Zur Aufgabe");

    // The job list's filter hides the job: it makes way.
    Window().JobFilter().setText("logrotate");
    ASSERT_FALSE(Window().JobList().RowShown(JobRows().FindRow(1)));
    Entry(menu, "acLogGoToJob")->trigger();
    EXPECT_EQ(Window().Pages().currentWidget()->objectName(), "tsTasklist");
    EXPECT_EQ(Window().SelectedJobIndex(), 1);
    EXPECT_EQ(Window().JobFilter().text(), "");
    EXPECT_TRUE(Actions().acJobEdit->isEnabled());
}

// Lines as the log file has them, so that a copy pasted into a report reads like the file.
TEST_F(ListMenusTest, CopiesTheSelectedAndTheShownEntriesAsTheLogFileHasThem) {
    WriteJobFile({{"Sicherung"}});
    Open();
    Window().WriteLog(lkWarning, "Aufgabe \"Sicherung\" wird nachgeholt");
    Window().WriteLog(lkInfo, "Zwischen den beiden");
    Window().WriteLog(lkError, "Aufgabe \"Sicherung\" beendet mit Fehler 2");
    ShowLogPage();
    TLogListView& log = Window().LogList();
    QApplication::processEvents();
    log.selectionModel()->clearSelection();
    for (const char* text :
         {"Aufgabe \"Sicherung\" beendet mit Fehler 2", "Aufgabe \"Sicherung\" wird nachgeholt"})
        log.selectionModel()->select(log.model()->index(LogRow(text), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    RightClick(log, LogRow("Aufgabe \"Sicherung\" wird nachgeholt")); // into the selection: it stays
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window().LogMenu().isVisible(); }));
    Entry(Window().LogMenu(), "acLogCopy")->trigger();
    Window().LogMenu().hide();
    const QStringList copied = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_TRUE(copied[0].endsWith(" [WARN] Aufgabe \"Sicherung\" wird nachgeholt"))
        << copied[0].toStdString();
    EXPECT_TRUE(copied[1].endsWith(" [ERR] Aufgabe \"Sicherung\" beendet mit Fehler 2"))
        << copied[1].toStdString();

    QStringList fileLines;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        fileLines = QString::fromStdString(ReadFile(Path("velmorCron.log"))).split("\r\n");
        return fileLines.contains(copied[1]);
    }));
    EXPECT_TRUE(fileLines.contains(copied[0]));

    // Ctrl+C in the list copies the same.
    QApplication::clipboard()->clear();
    QApplication::setActiveWindow(&Window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    log.setFocus();
    QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), copied.join(u'\n') + u'\n');

    Window().LogFilter().setText("sicherung");
    Entry(Window().LogMenu(), "acLogCopyAll")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), copied.join(u'\n') + u'\n');
}

// A job edited so that it no longer matches leaves the filtered list, and its selection with it.
TEST_F(ListMenusTest, EditedJobIsFilteredByItsNewTexts) {
    WriteJobFile({{"Sicherung"}, {"Sicherung Fotos"}});
    Open();
    Window().JobFilter().setText("sicherung");
    Window().JobList().SelectJob(0);
    const TNextDialog editor([](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("edTitle")->setText("Logrotate");
        dialog.accept();
    });
    Actions().acJobEdit->trigger();
    ASSERT_TRUE(editor.Seen());
    EXPECT_FALSE(Window().JobList().RowShown(JobRows().FindRow(0)));
    EXPECT_EQ(Window().SelectedJobIndex(), -1);
    EXPECT_FALSE(Actions().acJobEdit->isEnabled());
    Window().JobFilter().clear();
    EXPECT_EQ(Window().SelectedJobIndex(), 0);
}

TEST_F(ListMenusTest, CtrlFFocusesTheFilterOfThePageAndEscClearsIt) {
    WriteJobFile({{"Logrotate"}, {"Sicherung"}});
    Open();
    QApplication::setActiveWindow(&Window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    Window().JobList().setFocus();
    QTest::keyClick(&Window(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), &Window().JobFilter());
    QTest::keyClicks(&Window().JobFilter(), "SICH");
    EXPECT_EQ(Window().JobList().Filter(), "SICH");
    EXPECT_FALSE(Window().JobList().RowShown(JobRows().FindRow(0)));
    QTest::keyClick(&Window().JobFilter(), Qt::Key_Escape);
    EXPECT_EQ(Window().JobFilter().text(), "");
    EXPECT_TRUE(Window().JobList().RowShown(JobRows().FindRow(0)));

    ShowLogPage();
    QTest::keyClick(&Window(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), &Window().LogFilter());
    // The history page's table of runs has a filter of its own.
    Window().Pages().setCurrentWidget(Window().findChild<QWidget*>("tsHistory"));
    QTest::keyClick(&Window(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), &Window().History().Filter());
}

} // namespace
} // namespace vmc::test
