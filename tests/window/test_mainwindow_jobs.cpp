// The job commands of the main window on real jobs and real processes.
#include "test_mainwindow_fixture.h"

#include "vmc_jobfile.h"
#include "vmc_joblist.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace vmc::test {
namespace {

// Selected is an index into the jobs A, B and C; the expected results are given as titles, because
// indices shift after a deletion.
struct TDeleteCase {
    const char* Name;
    int Selected;
    TAnswer Answer;
    std::vector<std::string> TitlesAfter;
    std::string SelectedAfter; // empty: no selection
};

// Deleting the middle job selects C, which moves up to index 1. Deleting the last leaves nothing
// at index 2, so the selection falls back to B. An answer other than yes must leave both the list
// and the selection as they were.
TEST_F(MainWindowTest, DeleteAsksAndOnlyYesDeletesThenSelectsTheNeighbour) {
    const TDeleteCase cases[] = {
        {"first, Ja", 0, anYes, {"B", "C"}, "B"},   {"middle, Ja", 1, anYes, {"A", "C"}, "C"},
        {"last, Ja", 2, anYes, {"A", "B"}, "B"},    {"Nein", 1, anNo, {"A", "B", "C"}, "B"},
        {"Esc", 1, anEscape, {"A", "B", "C"}, "B"}, {"Schliessfeld", 1, anCloseBox, {"A", "B", "C"}, "B"},
    };
    for (const TDeleteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteJobFile({{"A"}, {"B"}, {"C"}});
        Open();
        Window().JobList().SelectJob(c.Selected);
        // Has to stand before the key press: keyClick does not return until the question has been
        // answered.
        const TNextDialog question(c.Answer);
        // Goes through the shortcut and not the action, so the key binding is covered as well.
        QTest::keyClick(&Window(), Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(question.Headline(), "Geplante Aufgabe löschen");
        EXPECT_EQ(question.Text(),
                  "Wollen Sie die geplante Aufgabe \n\n       \"" +
                      QString::fromStdString(std::vector<std::string>{"A", "B", "C"}[c.Selected]) +
                      "\"\n\nwirklich löschen?\n\n\nWählen Sie \"Ja\" zum Löschen, sonst \"Nein\"");
        std::vector<std::string> titles;
        for (int i = 0; i < Jobs().Count(); ++i)
            titles.push_back(Jobs().Items(i)->Title);
        EXPECT_EQ(titles, c.TitlesAfter);
        EXPECT_EQ(JobRows().rowCount(), Jobs().Count());
        TScheduledJob* selected = Window().JobList().SelectedJob();
        EXPECT_EQ(selected ? selected->Title : std::string(), c.SelectedAfter);
        // Still enabled in each case, since at least two jobs remain and one of them is selected.
        EXPECT_TRUE(Actions().acJobDelete->isEnabled());
        // Closing saves the job file, so it has to come before the next round writes its fresh
        // one; otherwise the old window would put its own list back.
        Close();
    }
}

TEST_F(MainWindowTest, DeletingTheOnlyJobLeavesNoSelection) {
    WriteJobFile({{"Einzig"}});
    Open();
    Window().JobList().SelectJob(0);
    const TNextDialog question(anYes);
    Actions().acJobDelete->trigger();
    EXPECT_EQ(Jobs().Count(), 0);
    EXPECT_EQ(JobRows().rowCount(), 0);
    // -1 stands for no selection, and the commands that need a selected job have to be disabled
    // with it.
    EXPECT_EQ(Window().SelectedJobIndex(), -1);
    EXPECT_FALSE(Actions().acJobDelete->isEnabled());
    EXPECT_FALSE(Actions().acJobEdit->isEnabled());
}

// The shell writes its process id and then becomes the waiting program.
TJobSetup PidJob(const std::string& title, const std::string& pidFile) {
    // $$ is the shell's process id, and exec keeps that id while sleep takes the shell's place.
    // The id in the file therefore belongs to the program itself, so a signal sent to it reaches
    // the sleep and not a parent shell.
    return {title, true, "/bin/sh", "-c \"echo $$ > '" + pidFile + "'; exec sleep 30\""};
}

TEST_F(MainWindowTest, RunNowShowsTheRunAndAbortEndsOnlyTheSupervision) {
    const std::string pidFile = Path("pid");
    WriteJobFile({PidJob("Warten", pidFile)});
    Open();
    Window().JobList().SelectJob(0);
    const pid_t pid = RunSelectedUntilPid(pidFile);
    // Must stop the test here: process id 0 would make the kill calls below address the test's own
    // process group.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Jobs().Items(0)->IsRunning());
    EXPECT_EQ(JobCell(0, 2), "(wird ausgeführt)");
    EXPECT_TRUE(Actions().acJobAbort->isEnabled());
    EXPECT_FALSE(Actions().acJobExecute->isEnabled());
    EXPECT_FALSE(Actions().acJobDelete->isEnabled());

    // A running job is neither run again, nor deleted, nor suspended.
    Actions().acJobExecute->setEnabled(true);
    // A disabled QAction ignores trigger, so it is enabled by force to reach the command's own
    // check for a running job. The same is done with the suspend command below.
    Actions().acJobExecute->trigger();
    Actions().acJobSuspended->setEnabled(true);
    Actions().acJobSuspended->trigger();
    EXPECT_FALSE(Jobs().Items(0)->FSuspended);
    EXPECT_FALSE(Actions().acJobSuspended->isChecked());

    // Ctrl+F2 is the shortcut for aborting. It ends the job's running state but not the process.
    QTest::keyClick(&Window(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Jobs().Items(0)->IsRunning(); }));
    // Waited for separately, because the commands may be updated a little later than the job's own
    // state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Actions().acJobExecute->isEnabled(); }));
    EXPECT_FALSE(Actions().acJobAbort->isEnabled());
    // Signal 0 delivers nothing and only reports whether the process exists. The SIGKILL after it
    // keeps the sleep from outliving the test by up to 30 seconds.
    EXPECT_EQ(::kill(pid, 0), 0) << "the program keeps running";
    ::kill(pid, SIGKILL);
}

TEST_F(MainWindowTest, RunNowOfAnInactiveJobDoesNothing) {
    // The command would leave the file "ran" behind, which makes even a start that IsRunning
    // misses visible.
    WriteJobFile({{"Inaktiv", false, "/bin/sh", "-c \"touch '" + Path("ran") + "'\""}});
    Open();
    Window().JobList().SelectJob(0);
    // Forced on so that the trigger reaches the command itself, which has to refuse an inactive
    // job.
    Actions().acJobExecute->setEnabled(true);
    Actions().acJobExecute->trigger();
    EXPECT_FALSE(Jobs().Items(0)->IsRunning());
    QTest::qWait(0);
    EXPECT_FALSE(FileExists(Path("ran")));
}

TEST_F(MainWindowTest, RunNowCompletesAndItsOutputReachesTheLogAndTheJobFile) {
    WriteJobFile({{"Echo", true, "/bin/sh", "-c \"echo erste; echo zweite\""}});
    // Read before the window opens, as this is the content the backup must hold after the first
    // save.
    const std::string before = ReadFile(JobFilePath());
    Open();
    // Set on the loaded job because WriteJobFile does not write this setting; without captured
    // output the two echoed lines would not be expected in the log.
    Jobs().Items(0)->CaptureOutput = true;
    Window().JobList().SelectJob(0);
    QTest::keyClick(&Window(), Qt::Key_F9, Qt::ControlModifier);
    // Waits for the last line the job prints. The two checks after it do not wait, so they rely on
    // the result message and the first line being in the log by then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return LogTexts().contains("zweite"); }));
    EXPECT_TRUE(LogTexts().contains("Aufgabe \"Echo\" beendet mit Ergebnis 0"));
    EXPECT_TRUE(LogTexts().contains("erste"));
    EXPECT_NE(JobCell(0, 3), "");
    // The job file is saved after the run, beside the event loop; the file before it becomes the backup.
    Window().Scheduler().FinishSaves();
    EXPECT_NE(ReadFile(JobFilePath()), before);
    EXPECT_EQ(ReadFile(JobBackupPath()), before);
}

TEST_F(MainWindowTest, SuspendTogglesTheJobItsRowAndTheCheckMark) {
    WriteJobFile({{"Eins"}});
    Open();
    Window().JobList().SelectJob(0);
    const QString normal = JobCell(0, 2);
    // The job starts out not suspended, so the first trigger turns the state on and the second
    // turns it off. The row must then show its earlier text again.
    for (bool suspended : {true, false}) {
        Actions().acJobSuspended->trigger();
        EXPECT_EQ(Jobs().Items(0)->FSuspended, suspended);
        EXPECT_EQ(Actions().acJobSuspended->isChecked(), suspended);
        EXPECT_EQ(JobCell(0, 2), suspended ? QString("(ausgesetzt)") : normal);
    }
}

TEST_F(MainWindowTest, NewJobLandsAtItsSortedPlaceUnselected) {
    WriteJobFile({{"Alpha"}, {"Zeta"}});
    Open();
    Window().JobList().SetSortColumn(0);
    Window().JobList().SelectJob(1);
    const TNextDialog editor([](QDialog& dialog) {
        auto* title = dialog.findChild<QLineEdit*>("edTitle");
        ASSERT_NE(title, nullptr);
        title->setText("Mitte");
        dialog.accept();
    });
    QTest::keyClick(&Window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(editor.Seen());
    ASSERT_EQ(Jobs().Count(), 3);
    EXPECT_EQ(Jobs().Items(2)->Title, "Mitte");
    // The new job is appended as index 2 but shown between its neighbours: Alpha (0), Mitte (2),
    // Zeta (1).
    EXPECT_EQ(RowOrder(), (std::vector<int>{0, 2, 1}));
    // Zeta stays selected by its job index, although its row moves from 1 to 2.
    EXPECT_EQ(Window().SelectedJobIndex(), 1);
}

TEST_F(MainWindowTest, CancelledEditorsAndDialogsLeaveTheJobsAlone) {
    WriteJobFile({{"Eins"}});
    Open();
    Window().JobList().SelectJob(0);
    for (QAction* action : {Actions().acJobNew, Actions().acJobEdit, Actions().acJobLastRun,
                            Actions().acFileSettings, Actions().acHelpAbout}) {
        // A new object for each action, since one TNextDialog answers a single dialog. Seen then
        // proves that this action really opened one.
        const TNextDialog dialog([](QDialog& d) { d.reject(); });
        action->trigger();
        EXPECT_TRUE(dialog.Seen()) << action->objectName().toStdString();
    }
    EXPECT_EQ(Jobs().Count(), 1);
    EXPECT_EQ(Jobs().Items(0)->Title, "Eins");
    EXPECT_EQ(Jobs().Items(0)->LastRun(), 0);
    EXPECT_EQ(Window().Storage().MaxLogLines, 1000);
}

// The window stands off the screen's centre, so a dialog centred on the screen is caught; it is as high as
// the screen, so that the settings dialog, the highest, fits centred on it.
TEST_F(MainWindowTest, DialogsOpenCentredOnTheMainWindow) {
    WriteJobFile({{"Eins"}});
    Open();
    Window().setGeometry(0, 0, 700, 600);
    Window().JobList().SelectJob(0);
    for (QAction* action : {Actions().acFileSettings, Actions().acJobLastRun, Actions().acJobEdit,
                            Actions().acJobNew, Actions().acHelpAbout}) {
        SCOPED_TRACE(action->objectName().toStdString());
        QPoint centre;
        const TNextDialog dialog([&](QDialog& d) {
            // Measured while the dialog is still on screen, before reject closes it.
            centre = d.frameGeometry().center();
            d.reject();
        });
        action->trigger();
        EXPECT_TRUE(dialog.Seen());
        const QPoint offset = centre - Window().frameGeometry().center();
        // A deviation of up to 4 pixels passes in either direction: -3 is accepted, 5 is not.
        EXPECT_LE(std::abs(offset.x()), 4) << offset.x();
        EXPECT_LE(std::abs(offset.y()), 4) << offset.y();
    }
}

// Each change the user makes reaches the job file without waiting for a run or the end of the program, so a
// crash or a power loss cannot take it.
TEST_F(MainWindowTest, ChangesAreSavedWhenTheyAreMade) {
    // The callback stores just the pointer, which is fine for the string literals passed here
    // because they live as long as the program.
    const auto retitle = [](const char* title) {
        return [title](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("edTitle")->setText(title);
            dialog.accept();
        };
    };
    // The cases run in this order on one window and build on each other. "new" appends Neu, the
    // next two change job 0, and "delete" removes that job, so the text expected last is that of
    // Zwei, which moves up to index 0.
    const struct {
        const char* Name;
        // A pointer to a member, because the table is built before Open and the actions do not
        // exist yet.
        QAction* TMainActions::*Action;
        std::function<void(QDialog&)> Answer;
        const char* Expected;
    } cases[] = {
        {"new", &TMainActions::acJobNew, retitle("Neu"), "<Title>Neu</Title>"},
        {"edit", &TMainActions::acJobEdit, retitle("Geändert"), "<Title>Geändert</Title>"},
        {"last run", &TMainActions::acJobLastRun,
         [](QDialog& dialog) {
             dialog.findChild<QDateEdit*>("edDate")->setDate(QDate(2026, 12, 1));
             dialog.accept();
         },
         "<LastRun>2026-12-01</LastRun>"},
        {"settings", &TMainActions::acFileSettings,
         [](QDialog& dialog) {
             dialog.findChild<QLineEdit*>("edSmtpHost")->setText("mail.example.test");
             dialog.accept();
         },
         "<SmtpHost>mail.example.test</SmtpHost>"},
        {"delete", &TMainActions::acJobDelete, [](QDialog& d) { Answer(d, anYes); }, "<Title>Zwei</Title>"},
    };
    WriteJobFile({{"Eins"}, {"Zwei"}});
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Window().JobList().SelectJob(0);
        // Taken anew in each round: the backup must hold the file as it was just before this
        // change. A second save for the same change would push the new content into the backup and
        // fail the check.
        const std::string before = ReadFile(JobFilePath());
        const TNextDialog dialog(c.Answer);
        (Actions().*c.Action)->trigger();
        ASSERT_TRUE(dialog.Seen());
        // Compares the whole file with what the storage would write now, so the wait ends only
        // when the save is complete and nothing is left unsaved.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ReadFile(JobFilePath()) == WriteJobDocument(Window().Storage()); }, 5000));
        EXPECT_NE(ReadFile(JobFilePath()).find(c.Expected), std::string::npos) << ReadFile(JobFilePath());
        EXPECT_EQ(ReadFile(JobBackupPath()), before);
    }
}

TEST_F(MainWindowTest, AChangeNeverWritesOverAJobFileReadInPart) {
    WriteJobFile({{"Erste"}, {"Zweite"}});
    std::string text = ReadFile(JobFilePath());
    // Cuts the file inside the second title: "Zwe" remains, and the rest of the document is gone.
    text.resize(text.find("Zweite") + 3);
    std::ofstream(JobFilePath(), std::ios::binary | std::ios::trunc) << text;
    // Stands before Open so that a modal message raised while the damaged file is loaded is
    // answered with Ok and does not block the test.
    const TNextDialog report(anOk);
    Open();
    Window().JobList().SelectJob(0);
    const TNextDialog editor([](QDialog& dialog) { dialog.accept(); });
    Actions().acJobEdit->trigger();
    ASSERT_TRUE(editor.Seen());
    // Gives a save time to reach the disk; without the pause the comparison could pass before a
    // wrong write happened.
    QTest::qWait(50);
    EXPECT_EQ(ReadFile(JobFilePath()), text);
}

} // namespace
} // namespace vmc::test
