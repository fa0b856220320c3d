// The actions of the main window: their look, where they appear, and the rules that enable them.
#include "case_name.h"
#include "test_mainwindow_fixture.h"

#include "vmc_addresses.h"
#include "vmc_joblist.h"
#include "vmc_jobthread.h"
#include "vmc_tray.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <csignal>
#include <map>

namespace vmc::test {
namespace {

// Drives the main window through its fixture and compares what its QAction objects report and do
// with what the user should get: keys, menus, images, captions and enabled states. Several tests
// sweep over the actions found as children of TMainActions, so an action added there is covered at
// once. Others compare exact lists of object names, which must change together with the menus. A
// job file is written before Open, and a TNextDialog is set up before the key or trigger that
// brings up its dialog.
QList<QAction*> AllActions(TMainActions& actions) {
    return actions.findChildren<QAction*>();
}

// The menu bar is found as a descendant of the menu tool bar and dereferenced at once, so the
// window must have built it before this is called.
QMenuBar& MenuBar(TwVelmorCronMain& window) {
    return *window.MenuToolbar().findChild<QMenuBar*>();
}

// Takes the key events meant for the actions, so that no command runs, and records who got them.
class TShortcutCatcher : public QObject {
public:
    // Installing the filter passes no ownership. Qt drops the filter when the catcher is
    // destroyed, so after the test the actions react to their keys again.
    explicit TShortcutCatcher(const QList<QAction*>& actions) {
        for (QAction* action : actions)
            action->installEventFilter(this);
    }
    QStringList Seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut)
            return false;
        // Qt marks the event as ambiguous when several enabled shortcuts share the key. The suffix
        // then makes the entry differ from the plain object name the test expects.
        const bool ambiguous = static_cast<QShortcutEvent*>(event)->isAmbiguous();
        Seen << watched->objectName() + (ambiguous ? QStringLiteral(" (mehrdeutig)") : QString());
        // Returning true ends the event here, before the action sees it, so its triggered signal
        // stays out and no dialog opens.
        return true;
    }
};

// Works in two stages: a table of the keys finds duplicates by comparison, then real key presses
// show that Qt delivers the key to the owner in the table.
TEST_F(MainWindowTest, EachShortcutReachesItsOwnActionAlone) {
    Open();
    std::map<QString, QString> owners; // key, action
    for (const QAction* action : AllActions(Actions()))
        for (const QKeySequence& key : action->shortcuts()) {
            // emplace keeps the entry already there, so on a duplicate key first is false and
            // owner still names the earlier action. The message can thus name both.
            const auto [owner, first] = owners.emplace(key.toString(), action->objectName());
            EXPECT_TRUE(first)
                << QString(key.toString() + ": " + owner->second + ", " + action->objectName()).toStdString();
        }
    // With an empty table the loop that presses the keys would run zero times and the test would
    // pass without checking a key.
    ASSERT_FALSE(owners.empty());
    // The job list answers these keys itself.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Up,
                        Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown})
        EXPECT_EQ(owners.count(QKeySequence(key).toString()), 0u)
            << QKeySequence(key).toString().toStdString();

    // A disabled action does not take its key; here every action is to be reached by its key.
    for (QAction* action : AllActions(Actions()))
        action->setEnabled(true);
    TShortcutCatcher catcher(AllActions(Actions()));
    for (const auto& [key, owner] : owners) {
        catcher.Seen.clear();
        QTest::keySequence(&Window(), QKeySequence(key));
        // The whole list is compared, so a key that reaches no action fails just as one that
        // reaches two.
        EXPECT_EQ(catcher.Seen, QStringList(owner)) << key.toStdString();
    }
}

// A hidden tool bar takes nothing away: every action is in the menu of its category, the tray's own in
// the tray menu, and every button of the tool bar is in the menu bar as well.
TEST_F(MainWindowTest, EveryActionIsInTheMenuOfItsCategory) {
    Open();
    std::map<QString, QList<QAction*>> menus;
    QList<QAction*> menuBarEntries;
    for (const QAction* top : MenuBar(Window()).actions()) {
        // The caption without its ampersand is the key, so "&Datei" is filed as "Datei".
        // TMainActions::Category must return that same spelling for the lookup below to succeed.
        menus[QString(top->text()).remove('&')] = top->menu()->actions();
        menuBarEntries += top->menu()->actions();
    }
    // The tray menu hangs outside the menu bar and has no caption there to read, so its category
    // name is given by hand.
    menus["Tray"] = Window().TrayMenu().actions();
    for (QAction* action : AllActions(Actions())) {
        const QString category = TMainActions::Category(action);
        const auto menu = menus.find(category);
        // An assertion that ends the test, because the next check dereferences the iterator, which
        // must not be done at the end of the map.
        ASSERT_NE(menu, menus.end()) << QString(action->objectName() + ": " + category).toStdString();
        EXPECT_TRUE(menu->second.contains(action))
            << QString(action->objectName() + ": " + category).toStdString();
    }
    // A separator is a QAction too, but no command, so it needs no counterpart in the menu bar.
    for (QAction* action : Window().SymbolToolbar().actions())
        EXPECT_TRUE(action->isSeparator() || menuBarEntries.contains(action))
            << action->objectName().toStdString();
}

// Within the menu bar and within each of its menus, every mnemonic letter leads to one entry alone.
TEST_F(MainWindowTest, MnemonicsOfTheMenuBarAreUniqueInEachMenu) {
    Open();
    // The first list holds the captions of the bar itself, the following ones the entries of its
    // menus.
    std::vector<QList<QAction*>> menus{MenuBar(Window()).actions()};
    for (const QAction* top : MenuBar(Window()).actions())
        menus.push_back(top->menu()->actions());
    for (const QList<QAction*>& entries : menus) {
        // A fresh map for each list, since the same letter may be used again in another menu.
        std::map<QString, QString> owners; // mnemonic, entry
        for (const QAction* entry : entries) {
            // "&Datei" yields Alt+D and "An&sicht" Alt+S. A caption without an ampersand yields an
            // empty sequence and is skipped, otherwise two such entries would count as a clash.
            const QKeySequence mnemonic = QKeySequence::mnemonic(entry->text());
            if (mnemonic.isEmpty())
                continue;
            const auto [owner, first] = owners.emplace(mnemonic.toString(), entry->text());
            EXPECT_TRUE(first)
                << QString(mnemonic.toString() + ": " + owner->second + ", " + entry->text()).toStdString();
        }
    }
}

// An icon can be non-null and still draw nothing, so it is rendered at 16 by 16 and searched for
// one pixel that is not fully transparent. A null icon gives an image of height 0 and therefore
// false.
bool HasPicture(const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// In both states of the scheduler switch, whose image follows its state.
TEST_F(MainWindowTest, ActionsWithAnImageShowItInTheirMenuAndOnTheirButton) {
    Open();
    for (bool on : {false, true}) {
        Window().SetSchedulerActive(on);
        for (QAction* action : AllActions(Actions())) {
            SCOPED_TRACE(action->objectName().toStdString());
            // A negative index stands for an action without an image; such an action must not
            // carry an icon from elsewhere.
            if (TMainActions::ImageIndex(action) < 0) {
                EXPECT_TRUE(action->icon().isNull());
                continue;
            }
            EXPECT_TRUE(HasPicture(action->icon()));
            EXPECT_TRUE(action->isIconVisibleInMenu());
            // widgetForAction returns null for an action that is not on the tool bar, so the
            // button checks apply just to those that have one.
            if (auto* button = qobject_cast<QToolButton*>(Window().SymbolToolbar().widgetForAction(action))) {
                // Equal cache keys mean that both hold the same icon. A button that kept the old
                // image after the scheduler was switched would show here.
                EXPECT_EQ(button->icon().cacheKey(), action->icon().cacheKey());
                EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
            }
        }
    }
}

// Words an English text brings; German captions and hints use none of them ("Homepage" is German, too).
const QStringList EnglishWords = {"File",    "Edit",  "New",      "Open",    "Save",       "Delete",
                                  "Exit",    "Quit",  "Settings", "Options", "Properties", "Run",
                                  "Now",     "Abort", "Cancel",   "Suspend", "Suspended",  "View",
                                  "Toolbar", "Help",  "About",    "Check",   "Show",       "Scheduler",
                                  "Task",    "Job",   "Last",     "Restore", "Enabled",    "Active"};

TEST_F(MainWindowTest, EveryActionSpeaksGerman) {
    Open();
    for (const QAction* action : AllActions(Actions())) {
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_FALSE(QString(action->text()).remove('&').trimmed().isEmpty());
        EXPECT_FALSE(action->toolTip().trimmed().isEmpty());
        EXPECT_LE(action->text().count('&'), 1);
        // The status tip may be empty, as it is searched for English words but not required.
        // Unicode properties make umlauts count as letters, so "löschen" stays one word instead of
        // breaking at the "ö". Whole words are compared, so "Job" inside a longer word is no hit.
        for (const QString& text : {action->text(), action->toolTip(), action->statusTip()})
            for (const QString& word : QString(text).remove('&').split(
                     QRegularExpression("\\W+", QRegularExpression::UseUnicodePropertiesOption),
                     Qt::SkipEmptyParts))
                EXPECT_FALSE(EnglishWords.contains(word, Qt::CaseInsensitive))
                    << QString(text + ": " + word).toStdString();
    }
}

// Turns a menu or tool bar into a list of object names with "-" for a separator, so that order and
// grouping can be compared in one step.
QStringList Entries(const QList<QAction*>& actions) {
    QStringList names;
    for (const QAction* action : actions)
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

TEST_F(MainWindowTest, MenuBarSitsInItsToolBarWithTheMenusInOrder) {
    Open();
    // Looked up here rather than through MenuBar(), so that a missing menu bar is reported as a
    // failed assertion.
    auto* menuBar = Window().MenuToolbar().findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(Window().MenuToolbar().windowTitle(), "Menü");
    EXPECT_EQ(Window().SymbolToolbar().windowTitle(), "Symbole");
    // The captions are compared with their ampersands, so moving a mnemonic to another letter also
    // needs a change here.
    const std::vector<std::pair<QString, QStringList>> menus{
        {"&Datei",
         {"acFileWatchdog", "acFileSettings", "-", "acFileCrontabImport", "acFileHistoryExport", "-",
          "acFileExit"}},
        {"&Aufgaben",
         {"acJobNew", "acJobEdit", "acJobDelete", "acJobLastRun", "-", "acJobExecute", "acJobAbort",
          "acJobOutput", "-", "acJobSuspended"}},
        {"An&sicht", {"acViewToolbar"}},
        {"&Hilfe", {"acHelpHomepage", "acHelpUpdateCheck", "acHelpAbout"}},
    };
    const QList<QAction*> top = menuBar->actions();
    // The loop below indexes top by the size of the expected table, so the sizes must agree before
    // it starts.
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
    EXPECT_EQ(Window().TrayMenu().defaultAction(), Actions().acTrayRestore);
    EXPECT_TRUE(Actions().acTrayRestore->font().bold());
    // The expected text relies on the scheduler being off after Open.
    EXPECT_EQ(Window().Tray().Icon().toolTip(), "velmorCron – Aufgabenplaner angehalten");
    for (QToolBar* bar : {&Window().MenuToolbar(), &Window().SymbolToolbar()}) {
        EXPECT_TRUE(bar->isMovable());
        EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
        EXPECT_TRUE(bar->isFloatable());
    }
}

// One row of the table below: the fields up to Suspended set up the situation, the remaining ones
// tell which actions must then be enabled.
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

TEST_F(MainWindowTest, JobActionsFollowTheSelectedJob) {
    const TStateCase cases[] = {
        {"none", -1, false, false, false, false, false, false},
        {"active", 0, false, false, true, true, false, true},
        {"active, suspended", 0, false, true, true, true, false, true},
        {"inactive", 1, false, false, true, false, false, false},
        {"inactive, suspended", 1, false, true, true, false, false, false},
        {"running", 0, true, true, false, false, true, false},
    };
    // The order matters: Selected 0 in the table means the active job, 1 the inactive one.
    WriteJobFile({{"Aktiv"}, {"Inaktiv", false}});
    Open();
    for (const TStateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int i = 0; i < Jobs().Count(); ++i)
            Jobs().Items(i)->FSuspended = c.Suspended;
        // A job counts as running while it has a runner; this one is never started.
        TScheduledJob* job = c.Selected >= 0 ? Jobs().Items(c.Selected) : nullptr;
        if (c.Running)
            Window().Scheduler().Engine().CreateJobThread(*job);
        // The mark is first set to the opposite of what the job demands. In the row "active" it
        // starts checked and must end unchecked, which proves that the update wrote it.
        Actions().acJobSuspended->setChecked(!c.Suspended);
        Window().JobList().SelectJob(c.Selected);
        // Neighbouring rows can select the same job, as "active" and "active, suspended" do. The
        // selection then does not change, so the update is asked for explicitly.
        Window().UpdateJobActions();
        for (QAction* action : {Actions().acJobEdit, Actions().acJobDelete, Actions().acJobLastRun})
            EXPECT_EQ(action->isEnabled(), c.EditDeleteLastRun) << action->objectName().toStdString();
        EXPECT_EQ(Actions().acJobExecute->isEnabled(), c.Execute);
        EXPECT_EQ(Actions().acJobAbort->isEnabled(), c.Abort);
        EXPECT_EQ(Actions().acJobSuspended->isEnabled(), c.SuspendEnabled);
        // With no selection the check mark is left as it was.
        EXPECT_EQ(Actions().acJobSuspended->isChecked(), job ? c.Suspended : !c.Suspended);
        for (QAction* action : {Actions().acJobNew, Actions().acFileWatchdog, Actions().acFileExit,
                                Actions().acFileSettings, Actions().acHelpAbout})
            EXPECT_TRUE(action->isEnabled());
        // The test made the runner, so it removes it again and clears the pointer, or the job
        // would keep the address of a deleted object.
        if (c.Running) {
            delete job->FJobThread;
            job->FJobThread = nullptr;
        }
    }
}

TEST_F(MainWindowTest, KeysOfAnEmptyJobListDoNothing) {
    Open();
    EXPECT_EQ(Window().SelectedJobIndex(), -1);
    const TNextDialog watch(anEscape);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Delete})
        QTest::keyClick(&Window().JobList(), key);
    // The watch was set before the keys were pressed, so a dialog opened by either of them would
    // have been noticed.
    EXPECT_FALSE(watch.Seen());
    for (QAction* action : {Actions().acJobEdit, Actions().acJobDelete, Actions().acJobLastRun,
                            Actions().acJobExecute, Actions().acJobAbort, Actions().acJobSuspended})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(Actions().acJobNew->isEnabled());
}

TEST_F(MainWindowTest, KeysOfTheJobListOpenTheirCommands) {
    const struct : TNamedCase {
        Qt::Key Key;
        QString Headline;
    } cases[] = {{"ReturnEdits", Qt::Key_Return, "Bearbeiten"},
                 {"InsertAdds", Qt::Key_Insert, "neuen"},
                 {"DeleteDeletes", Qt::Key_Delete, "Geplante Aufgabe löschen"}};
    WriteJobFile({{"Eins"}});
    Open();
    Window().JobList().SelectJob(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Rejecting the dialog leaves the job list as it was, so the one job serves all three
        // rows, and the count at the end confirms that nothing was added or deleted.
        const TNextDialog dialog([](QDialog& d) { d.reject(); });
        QTest::keyClick(&Window().JobList(), c.Key);
        EXPECT_TRUE(dialog.Seen()) << c.Headline.toStdString();
        EXPECT_TRUE(dialog.Headline().contains(c.Headline)) << dialog.Headline().toStdString();
    }
    EXPECT_EQ(Jobs().Count(), 1);
}

TEST_F(MainWindowTest, SchedulerSwitchShowsItsStateOnceForEachChange) {
    Open();
    EXPECT_EQ(Window().StatusText(0), "Aufgabenplaner angehalten");
    EXPECT_EQ(Window().StatusText(1), "");
    const struct : TNamedCase {
        bool On;
        const char* Text;
    } steps[] = {{"On", true, "Aufgabenplaner aktiviert"},
                 {"Off", false, "Aufgabenplaner angehalten"},
                 {"OnAgain", true, "Aufgabenplaner aktiviert"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        const qsizetype before = LogTexts().size();
        // The switch is worked by its key, so the path from the shortcut through the action to the
        // scheduler is covered as well.
        QTest::keyClick(&Window(), Qt::Key_F9, Qt::ShiftModifier);
        EXPECT_EQ(Window().SchedulerActive(), step.On);
        EXPECT_EQ(Actions().acFileWatchdog->isChecked(), step.On);
        EXPECT_EQ(TMainActions::ImageIndex(Actions().acFileWatchdog), step.On ? 8 : 9);
        EXPECT_EQ(Window().StatusText(0), step.Text);
        // mid(before) leaves the lines added by this step. There must be exactly one, the status
        // text with a full stop, such as "Aufgabenplaner aktiviert."
        EXPECT_EQ(LogTexts().mid(before), QStringList(QString(step.Text) + "."));
    }
    const qsizetype before = LogTexts().size();
    // The last step left the scheduler on, so this call changes nothing and must not write a line.
    Window().SetSchedulerActive(true);
    EXPECT_EQ(LogTexts().size(), before);
}

TEST_F(MainWindowTest, ViewMenuSwitchesTheToolBarAndShowsItsState) {
    Open();
    // Hidden comes first because the tool bar is expected to be shown after Open.
    for (bool visibleAfter : {false, true}) {
        Actions().acViewToolbar->trigger();
        EXPECT_EQ(!Window().SymbolToolbar().isHidden(), visibleAfter);
        // The signal is sent by hand, as Qt does before a menu opens, so the check mark is read as
        // the user would find it, without a pop-up.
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
    // The labels are read while the box is open, since isVisible is false for the children of a
    // closed dialog. The results go into variables that outlive it.
    const TNextDialog about([&](QDialog& box) {
        for (const char* name : {"txEMail", "txUrl", "txCheckUpdate"})
            shown[name] = box.findChild<QLabel*>(name)->isVisible();
        const auto* imIcon = box.findChild<QLabel*>("imIcon");
        // The size in device-independent pixels fits the label's size on a scaled screen too: 128
        // pixels at a ratio of 2 count as 64.
        icon = imIcon->pixmap().deviceIndependentSize().toSize();
        place = imIcon->size();
        box.accept();
    });
    Actions().acHelpAbout->trigger();
    // Without the dialog, icon and place would both be the same invalid QSize, and the last
    // comparison would pass for nothing.
    ASSERT_TRUE(about.Seen());
    EXPECT_EQ(shown["txEMail"], !BuildSupportMail.isEmpty());
    EXPECT_EQ(shown["txUrl"], !BuildHomepageUrl.isEmpty());
    EXPECT_EQ(shown["txCheckUpdate"], !BuildUpdateUrl.isEmpty());
    EXPECT_EQ(icon, place);
}

} // namespace
} // namespace vmc::test
