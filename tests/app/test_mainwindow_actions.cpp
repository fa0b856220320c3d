// The actions of the main window: their look, where they appear, and the rules that enable them.
#include "test_mainwindow_fixture.h"

#include "vmc_addresses.h"
#include "vmc_joblist.h"
#include "vmc_jobthread.h"
#include "vmc_mainimages.h"
#include "vmc_tray.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <csignal>
#include <map>

namespace vmc::test {
namespace {

// One row of the table below. Name is the object name the action is looked up by, and an empty
// Shortcut or Hint is compared like other text, so an action that gains one fails its row. Image
// is an index for MainImage, with -1 for an action that has no image; 0 is a real image, the one
// of acFileExit.
struct TActionLook {
    const char* Name;
    const char* Category;
    QString Caption;
    QString Shortcut;
    QString Hint;
    int Image;
    bool Checkable;
};

// The loop walks the table and not the actions, so a new action is covered only once it has a row
// here. The expected values are those of a freshly opened window: acFileWatchdog changes its image
// as soon as the scheduler is switched on.
TEST_F(MainWindowTest, EveryActionHasItsCaptionShortcutHintImageAndCategory) {
    const TActionLook table[] = {
        {"acFileWatchdog", "Datei", "&Aufgabenplaner aktiv", "Shift+F9",
         "Den automatischen Aufgabenplaner aktivieren bzw. deaktivieren.", 9, true},
        {"acFileSettings", "Datei", "&Einstellungen...", "", "Die Programmeinstellungen bearbeiten.", 10,
         false},
        {"acFileHistoryExport", "Datei", "Verlauf e&xportieren...", "",
         "Die Läufe des angezeigten Zeitraums als CSV-Datei speichern.", -1, false},
        {"acFileExit", "Datei", "&Beenden", "Ctrl+X", "Das Programm beenden.", 0, false},
        {"acJobNew", "Aufgaben", "&Neue Aufgabe...", "Ctrl+N", "Eine neue geplante Aufgabe anlegen.", 2,
         false},
        {"acJobEdit", "Aufgaben", "&Eigenschaften...", "",
         "Die Eigenschaften der markierten Aufgabe bearbeiten.", 3, false},
        {"acJobDelete", "Aufgaben", "&Löschen", "Ctrl+L", "Die markierte Aufgabe löschen.", 4, false},
        {"acJobLastRun", "Aufgaben", "Zuletzt ausgeführt...", "",
         "Ändern von Datum und Uhrzeit des letzten Programmlaufes", 20, false},
        {"acJobExecute", "Aufgaben", "&Jetzt ausführen", "Ctrl+F9", "Die markierte Aufgabe sofort ausführen.",
         5, false},
        {"acJobAbort", "Aufgaben", "&Abbrechen", "Ctrl+F2",
         "Die Überwachung der markierten laufenden Aufgabe beenden.", 6, false},
        {"acJobSuspended", "Aufgaben", "Aufgabe a&usgesetzt", "",
         "Setzt die Aufgabe aus bzw. hebt die Aussetzung wieder auf.", 7, true},
        {"acViewToolbar", "Ansicht", "&Symbolleiste", "", "", -1, true},
        {"acHelpHomepage", "Hilfe", "&Velmor-Homepage", "",
         "Die Velmor-Homepage in Ihrem Web-Browser anzeigen.", 25, false},
        {"acHelpUpdateCheck", "Hilfe", "Nach Programm&updates suchen...", "",
         "Startet Ihren Internet-Browser und prüft ob Programm-Updates verfügbar sind", 26, false},
        {"acHelpAbout", "Hilfe", "&Info...", "", "Informationen zum Programm anzeigen.", 1, false},
        {"acTrayRestore", "Tray", "velmorCron &anzeigen", "", "", -1, false},
    };
    Open();
    for (const TActionLook& look : table) {
        SCOPED_TRACE(look.Name);
        auto* action = Actions().findChild<QAction*>(look.Name);
        // A missing action ends the whole test here, because the lines below dereference the
        // pointer; the rows after it are then not checked.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(TMainActions::Category(action), look.Category);
        EXPECT_EQ(action->text(), look.Caption);
        EXPECT_EQ(action->shortcut().toString(), look.Shortcut);
        EXPECT_EQ(action->statusTip(), look.Hint);
        EXPECT_EQ(TMainActions::ImageIndex(action), look.Image);
        // The icon must be there exactly when the index is not negative: acJobNew with 2 needs
        // one, acViewToolbar with -1 must have none.
        EXPECT_EQ(action->icon().isNull(), look.Image < 0);
        EXPECT_EQ(action->isCheckable(), look.Checkable);
    }
    // These are the indices of the table plus 8, which no row holds because acFileWatchdog shows
    // it only while the scheduler is on.
    for (int index : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 25, 26})
        EXPECT_FALSE(MainImage(index).isNull()) << "image " << index;
}

// Turns the actions of a menu or tool bar into their object names, with "-" for a separator, so
// that a single comparison covers the entries, their order and the places of the separators.
QStringList Entries(const QList<QAction*>& actions) {
    QStringList names;
    for (const QAction* action : actions)
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

TEST_F(MainWindowTest, MenuBarSitsInItsToolBarWithTheMenusInOrder) {
    Open();
    // The search covers only what lies below this tool bar, so a menu bar placed directly in the
    // window gives null and stops the test.
    auto* menuBar = Window().MenuToolbar().findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(Window().MenuToolbar().windowTitle(), "Menü");
    EXPECT_EQ(Window().SymbolToolbar().windowTitle(), "Symbole");
    const std::vector<std::pair<QString, QStringList>> menus{
        {"&Datei", {"acFileWatchdog", "acFileSettings", "-", "acFileHistoryExport", "-", "acFileExit"}},
        {"&Aufgaben",
         {"acJobNew", "acJobEdit", "acJobDelete", "acJobLastRun", "-", "acJobExecute", "acJobAbort", "-",
          "acJobSuspended"}},
        {"An&sicht", {"acViewToolbar"}},
        {"&Hilfe", {"acHelpHomepage", "acHelpUpdateCheck", "acHelpAbout"}},
    };
    const QList<QAction*> top = menuBar->actions();
    // The sizes have to agree before the loop, which uses the index of the expected menus to read
    // top.
    ASSERT_EQ(top.size(), static_cast<qsizetype>(menus.size()));
    for (size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(top[i]->text(), menus[i].first);
        EXPECT_EQ(Entries(top[i]->menu()->actions()), menus[i].second);
    }
    EXPECT_EQ(Entries(Window().SymbolToolbar().actions()),
              QStringList({"acFileWatchdog", "-", "acJobNew", "acJobEdit", "acJobDelete", "acJobExecute",
                           "acJobAbort", "acJobSuspended"}));
    EXPECT_EQ(Entries(Window().TrayMenu().actions()),
              QStringList({"acTrayRestore", "acFileWatchdog", "acFileExit"}));
    // Being the default action and having a bold font are separate properties in Qt, so both are
    // checked.
    EXPECT_EQ(Window().TrayMenu().defaultAction(), Actions().acTrayRestore);
    EXPECT_TRUE(Actions().acTrayRestore->font().bold());
    EXPECT_EQ(Window().Tray().Icon().toolTip(), "velmorCron");
    for (QToolBar* bar : {&Window().MenuToolbar(), &Window().SymbolToolbar()}) {
        EXPECT_TRUE(bar->isMovable());
        EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
        EXPECT_TRUE(bar->isFloatable());
    }
}

// Selected, Running and Suspended are the state to set up; the four fields after them are what the
// actions must then show. EditDeleteLastRun stands for three actions that share one rule.
struct TStateCase {
    const char* Name;
    int Selected; // job index, -1 none
    bool Running;
    bool Suspended;
    bool EditDeleteLastRun;
    bool Execute;
    bool Abort;
    bool SuspendEnabled;
};

// The table spells out the rules: editing, deleting and the last run need a selected job that is
// not running, executing and suspending need it to be active as well, and aborting needs it to be
// running. Suspended changes the check mark alone, which is why the suspended rows expect the same
// enabled actions as the rows before them.
TEST_F(MainWindowTest, JobActionsFollowTheSelectedJob) {
    const TStateCase cases[] = {
        {"none", -1, false, false, false, false, false, false},
        {"active", 0, false, false, true, true, false, true},
        {"active, suspended", 0, false, true, true, true, false, true},
        {"inactive", 1, false, false, true, false, false, false},
        {"inactive, suspended", 1, false, true, true, false, false, false},
        {"running", 0, true, true, false, false, true, false},
    };
    // Index 0 is the active job and index 1 the inactive one; the Selected column relies on this
    // order.
    WriteJobFile({{"Aktiv"}, {"Inaktiv", false}});
    Open();
    for (const TStateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The window stays open for all rows, so the flag is written to both jobs each time and
        // nothing is left over from the row before.
        for (int i = 0; i < Jobs().Count(); ++i)
            Jobs().Items(i)->FSuspended = c.Suspended;
        // A job counts as running while it has a runner; this one is never started.
        TScheduledJob* job = c.Selected >= 0 ? Jobs().Items(c.Selected) : nullptr;
        // The runner ends up in job->FJobThread, where the end of the loop finds it. Since job is
        // dereferenced here, a row may set Running only together with a selected job.
        if (c.Running)
            Window().Scheduler().Engine().CreateJobThread(*job);
        // The check mark starts out as the opposite of what a selected job needs, so the later
        // check passes only if the update really sets it. For a suspended job it is cleared here
        // and must come back set.
        Actions().acJobSuspended->setChecked(!c.Suspended);
        Window().JobList().SelectJob(c.Selected);
        // Neighbouring rows can select the same job, as "active" and "active, suspended" do, and
        // the flags are changed behind the window's back, so the update is called directly and not
        // left to a change of selection.
        Window().UpdateJobActions();
        for (QAction* action : {Actions().acJobEdit, Actions().acJobDelete, Actions().acJobLastRun})
            EXPECT_EQ(action->isEnabled(), c.EditDeleteLastRun) << action->objectName().toStdString();
        EXPECT_EQ(Actions().acJobExecute->isEnabled(), c.Execute);
        EXPECT_EQ(Actions().acJobAbort->isEnabled(), c.Abort);
        EXPECT_EQ(Actions().acJobSuspended->isEnabled(), c.SuspendEnabled);
        // With no selection the check mark is left as it was.
        EXPECT_EQ(Actions().acJobSuspended->isChecked(), job ? c.Suspended : !c.Suspended);
        // These actions do not depend on the selection and stay enabled in every row, even with no
        // job selected or a running one.
        for (QAction* action : {Actions().acJobNew, Actions().acFileWatchdog, Actions().acFileExit,
                                Actions().acFileSettings, Actions().acHelpAbout})
            EXPECT_TRUE(action->isEnabled());
        // The pointer is cleared along with the delete: otherwise the job would still count as
        // running and hold a dangling pointer when the window is torn down.
        if (c.Running) {
            delete job->FJobThread;
            job->FJobThread = nullptr;
        }
    }
}

TEST_F(MainWindowTest, KeysOfAnEmptyJobListDoNothing) {
    Open();
    EXPECT_EQ(Window().SelectedJobIndex(), -1);
    // The watch is in place before the keys are sent, so that Seen() can tell whether one of them
    // opened a dialog. Insert is not among the keys, since a new job can be created in an empty
    // list too.
    const TNextDialog watch(anEscape);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Delete})
        QTest::keyClick(&Window().JobList(), key);
    EXPECT_FALSE(watch.Seen());
    for (QAction* action : {Actions().acJobEdit, Actions().acJobDelete, Actions().acJobLastRun,
                            Actions().acJobExecute, Actions().acJobAbort, Actions().acJobSuspended})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(Actions().acJobNew->isEnabled());
}

TEST_F(MainWindowTest, KeysOfTheJobListOpenTheirCommands) {
    const std::pair<Qt::Key, QString> cases[] = {{Qt::Key_Return, "Bearbeiten"},
                                                 {Qt::Key_Insert, "neuen"},
                                                 {Qt::Key_Delete, "Geplante Aufgabe löschen"}};
    WriteJobFile({{"Eins"}});
    Open();
    // Return and Delete act on the selected job; without this line they would do nothing, as the
    // test above shows.
    Window().JobList().SelectJob(0);
    for (const auto& [key, headline] : cases) {
        // Each key gets a watcher of its own, created before the key is sent, whose callback turns
        // the dialog down. Seen() and Headline() therefore speak of this key alone.
        const TNextDialog dialog([](QDialog& d) { d.reject(); });
        QTest::keyClick(&Window().JobList(), key);
        EXPECT_TRUE(dialog.Seen()) << headline.toStdString();
        EXPECT_TRUE(dialog.Headline().contains(headline)) << dialog.Headline().toStdString();
    }
    // Turning the dialogs down has no effect on the list: Insert added no job and Delete removed
    // none.
    EXPECT_EQ(Jobs().Count(), 1);
}

TEST_F(MainWindowTest, SchedulerSwitchShowsItsStateOnceForEachChange) {
    Open();
    EXPECT_EQ(Window().StatusText(0), "Aufgabenplaner angehalten");
    EXPECT_EQ(Window().StatusText(1), "");
    // The steps end with the scheduler switched on, which the repeated call at the end of the test
    // relies on.
    const std::pair<bool, const char*> steps[] = {{true, "Aufgabenplaner aktiviert"},
                                                  {false, "Aufgabenplaner angehalten"},
                                                  {true, "Aufgabenplaner aktiviert"}};
    for (const auto& [on, text] : steps) {
        // Only the lines logged after this point are compared. Expecting a list of exactly one
        // entry catches a missing message as well as one logged twice.
        const qsizetype before = LogTexts().size();
        QTest::keyClick(&Window(), Qt::Key_F9, Qt::ShiftModifier);
        EXPECT_EQ(Window().SchedulerActive(), on);
        EXPECT_EQ(Actions().acFileWatchdog->isChecked(), on);
        EXPECT_EQ(TMainActions::ImageIndex(Actions().acFileWatchdog), on ? 8 : 9);
        EXPECT_EQ(Window().StatusText(0), text);
        EXPECT_EQ(LogTexts().mid(before), QStringList(QString(text) + "."));
    }
    // The scheduler is already on, so asking for the same state again must not log anything.
    const qsizetype before = LogTexts().size();
    Window().SetSchedulerActive(true);
    EXPECT_EQ(LogTexts().size(), before);
}

TEST_F(MainWindowTest, ViewMenuSwitchesTheToolBarAndShowsItsState) {
    Open();
    for (bool visibleAfter : {false, true}) {
        Actions().acViewToolbar->trigger();
        // isHidden() is about the tool bar's own state, whereas isVisible() would also depend on
        // its window being shown. The bar starts out shown, so the first trigger hides it.
        EXPECT_EQ(!Window().SymbolToolbar().isHidden(), visibleAfter);
        // The signal is sent by hand, which runs whatever prepares the menu without popping it up.
        emit Window().ViewMenu().aboutToShow();
        EXPECT_EQ(Actions().acViewToolbar->isChecked(), visibleAfter);
    }
}

// The checks follow the addresses this build was configured with, so they hold for a packager's build
// as well as for one without addresses.
TEST_F(MainWindowTest, HelpOffersOnlyTheAddressesOfTheBuildAndTheIconAtFullSize) {
    Open();
    EXPECT_EQ(Actions().acHelpHomepage->isEnabled(), !BuildHomepageUrl.isEmpty());
    EXPECT_EQ(Actions().acHelpUpdateCheck->isEnabled(), !BuildUpdateUrl.isEmpty());
    std::map<QString, bool> shown;
    QSize icon, place;
    // The labels are read while the box is open, because after accept() it is hidden and
    // isVisible() would be false for each of them. The results are carried out through the
    // captured variables and compared later.
    const TNextDialog about([&](QDialog& box) {
        for (const char* name : {"txEMail", "txUrl", "txCheckUpdate"})
            shown[name] = box.findChild<QLabel*>(name)->isVisible();
        const auto* imIcon = box.findChild<QLabel*>("imIcon");
        // The pixmap's size is divided by its device pixel ratio to match the label's units: 96
        // pixels at a ratio of 2 count as 48.
        icon = imIcon->pixmap().deviceIndependentSize().toSize();
        place = imIcon->size();
        box.accept();
    });
    Actions().acHelpAbout->trigger();
    // Without a dialog the checks below could pass by accident: a name missing from the map reads
    // as false, and two QSize values that were never set are equal.
    ASSERT_TRUE(about.Seen());
    EXPECT_EQ(shown["txEMail"], !BuildSupportMail.isEmpty());
    EXPECT_EQ(shown["txUrl"], !BuildHomepageUrl.isEmpty());
    EXPECT_EQ(shown["txCheckUpdate"], !BuildUpdateUrl.isEmpty());
    EXPECT_EQ(icon, place);
}

} // namespace
} // namespace vmc::test
