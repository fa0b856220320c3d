// Start-up, close to the tray, exit and the end of the main window, one copy per user, the end signals.
#include "case_name.h"
#include "test_mainwindow_fixture.h"

#include "vl_inifile.h"
#include "vmc_cmdline.h"
#include "vmc_endsignals.h"
#include "vmc_instance.h"
#include "vmc_joblist.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"
#include "vmc_tray.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <csignal>
#include <fstream>

namespace vmc::test {
namespace {

struct TSwitchCase : TNamedCase {
    QStringList Arguments;
    bool Active;
};

TEST_F(MainWindowTest, SwitchSlashAInAnyCaseStartsTheScheduler) {
    // Only a whole argument equal to /A or /a counts, at whatever place: a dash, a doubled slash
    // or a further letter makes it something else.
    const TSwitchCase cases[] = {
        {"SlashA", {"/A"}, true},
        {"LowerCase", {"/a"}, true},
        {"AmongOthers", {"x", "/a", "y"}, true},
        {"NoArguments", {}, false},
        {"DashA", {"-A"}, false},
        {"LongerSwitch", {"/AB"}, false},
        {"WithoutSlash", {"A"}, false},
        {"DoubleSlash", {"//A"}, false},
    };
    for (const TSwitchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindCmdLineSwitch(c.Arguments, "/A"), c.Active);
        Open(c.Arguments);
        EXPECT_EQ(Window().SchedulerActive(), c.Active);
        // The loading line comes first because the jobs are loaded before the switch turns the
        // scheduler on; LogTexts() keeps the order of the log.
        QStringList expected{"Jobliste geladen - Aufgabenplaner bereit."};
        if (c.Active)
            expected << "Aufgabenplaner aktiviert.";
        EXPECT_EQ(LogTexts(), expected);
        EXPECT_EQ(Window().StatusText(0),
                  c.Active ? "Aufgabenplaner aktiviert" : "Aufgabenplaner angehalten");
        Close();
    }
}

TEST_F(MainWindowTest, FirstStartHasNoJobsAndWritesTheJobFileWithoutBackupAtTheEnd) {
    Open();
    EXPECT_EQ(Jobs().Count(), 0);
    EXPECT_EQ(Window().windowTitle(), "velmorCron");
    EXPECT_GT(Window().width(), 783) << "wide enough for the job columns, as far as the screen allows";
    EXPECT_EQ(Window().height(), 540);
    EXPECT_EQ(Window().Pages().currentWidget()->objectName(), "tsTasklist");
    EXPECT_EQ(Window().Pages().tabText(0), "Aufgaben&liste");
    EXPECT_EQ(Window().Pages().tabText(1), "&Protokoll");
    EXPECT_EQ(Window().Pages().tabText(2), "&Verlauf");
    EXPECT_TRUE(QFileInfo(ConfigFolder() + "/velmor").isDir()) << "the per-user folder is made at start-up";
    // Opening does not write the job file, only closing does. With no earlier file to keep there
    // is nothing to back up.
    EXPECT_FALSE(FileExists(JobFilePath()));
    Close();
    EXPECT_TRUE(FileExists(JobFilePath()));
    EXPECT_FALSE(FileExists(JobBackupPath()));
    EXPECT_TRUE(FileExists(QString(ConfigFolder() + "/velmor/velmorCron.ini").toStdString()));
}

TEST_F(MainWindowTest, JobListPageIsActiveAfterEveryStart) {
    Open();
    // The page in front at the end is not taken over: page 1 is left open here, page 0 comes back.
    Window().Pages().setCurrentIndex(1);
    Close();
    Open();
    EXPECT_EQ(Window().Pages().currentIndex(), 0);
}

// The job file's document breaks off inside the job with this title; returns what the file holds.
std::string BreakJobFileInside(const std::string& title) {
    std::string text = ReadFile(JobFilePath());
    // Cuts after the third letter of the title, so "Zweite" leaves "Zwe" as the last text in the
    // file. The title has to be in the file and must not occur earlier than in the job meant.
    text.resize(text.find(title) + 3);
    std::ofstream(JobFilePath(), std::ios::binary | std::ios::trunc) << text;
    return text;
}

TEST_F(MainWindowTest, JobFileReadInPartIsReportedKeptAndNeverWrittenOver) {
    WriteJobFile({{"Erste"}, {"Zweite"}});
    const std::string text = BreakJobFileInside("Zweite");
    const TNextDialog report(anOk);
    Open();
    ASSERT_TRUE(report.Seen());
    EXPECT_TRUE(report.Text().contains(QString::fromStdString(JobFilePath()))) << report.Text().toStdString();
    EXPECT_FALSE(Window().Storage().LoadComplete());
    // What is left of the broken second job is not fixed, so only the whole first one is asked
    // for.
    ASSERT_GE(Jobs().Count(), 1);
    EXPECT_EQ(Jobs().Items(0)->Title, "Erste");
    const TEventLog& log = Window().Scheduler().EventLog();
    ASSERT_GE(log.Count(), 2);
    EXPECT_EQ(log.Entry(0).Kind, lkError);
    EXPECT_TRUE(log.Entry(0).Text.contains("nicht gespeichert")) << log.Entry(0).Text.toStdString();
    Close();
    EXPECT_EQ(ReadFile(JobFilePath()), text);
    EXPECT_FALSE(FileExists(JobBackupPath()));
}

// Nobody answers the start-up message when the session ends; the signal closes it, the window still
// saves its layout and leaves the job file as it was.
TEST_F(MainWindowTest, TerminationSignalWhileTheStartUpMessageIsShownEndsInOrder) {
    WriteJobFile({{"Erste"}, {"Zweite"}});
    const std::string text = BreakJobFileInside("Zweite");
    // The window gets a pointer to this object, so it has to outlive the window; Close() below
    // ends the window first.
    TEndSignals endSignals;
    bool closedBySignal = false;
    const TNextDialog report([&](QDialog& dialog) {
        ::raise(SIGTERM);
        // The dialog is closed from an event loop, which this wait runs while the dialog is still
        // open.
        closedBySignal = QTest::qWaitFor([&] { return !dialog.isVisible(); });
        // Without this the constructor would not return and the test would hang instead of
        // failing.
        if (!closedBySignal)
            Answer(dialog, anOk);
    });
    // Open() passes no end signals, so system and window are built by hand in the same order; the
    // message already appears in the constructor.
    FSystem = std::make_unique<TCronSystem>();
    FWindow = std::make_unique<TwVelmorCronMain>(*FSystem, QStringList{}, &endSignals);
    EXPECT_TRUE(report.Seen());
    EXPECT_TRUE(closedBySignal);
    EXPECT_TRUE(Window().EndRequested());
    Close();
    EXPECT_EQ(ReadFile(JobFilePath()), text);
    EXPECT_NE(ReadFile(QString(ConfigFolder() + "/velmor/velmorCron.ini").toStdString()).find("[Window]"),
              std::string::npos);
}

TEST_F(MainWindowTest, TrayNoticeComesUntilItIsTickedAndTheWindowOnlyHides) {
    for (bool tick : {false, true}) {
        SCOPED_TRACE(tick ? "ticked" : "not ticked");
        // Each pass starts from a new job file, in which the notice has not been turned off.
        WriteJobFile({});
        Open();
        for (int close = 0; close < 2; ++close) {
            const TNextDialog notice(anOk, tick);
            Window().close();
            // Unticked, both closes ask; ticked, only the first does. When no dialog comes, the
            // answerer is destroyed unused at the end of the round.
            EXPECT_EQ(notice.Seen(), close == 0 || !tick);
            if (notice.Seen()) {
                EXPECT_TRUE(
                    notice.Text().startsWith("Das Programm wird durch das Schließen des Hauptfensters"));
            }
            EXPECT_EQ(Window().Storage().HideSendToTrayWarning, tick);
            // Without a tray host the window can only be minimised; with one it is hidden.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return TTrayIcon::TrayAvailable() ? Window().isHidden() : Window().isMinimized(); }));
            EXPECT_FALSE(Window().EndRequested());
            Actions().acTrayRestore->trigger();
            EXPECT_TRUE(Window().isVisible());
            EXPECT_FALSE(Window().isMinimized());
        }
        Close();
        // The option lives in the job file: the next start remembers it.
        Open();
        EXPECT_EQ(Window().Storage().HideSendToTrayWarning, tick);
        Close();
    }
}

// A click hides a shown window and brings a hidden one back; a double click only ever brings it back.
TEST_F(MainWindowTest, TrayClickTogglesTheWindowAndDoubleClickRestores) {
    WriteJobFile({});
    Open();
    // The notice is turned off, as no answerer stands by for it in this test.
    Window().Storage().HideSendToTrayWarning = true;
    QSystemTrayIcon& icon = Window().Tray().Icon();
    // A minimised window still counts as visible in Qt, so both are asked; without a tray host
    // hiding means minimising.
    auto shown = [&] { return Window().isVisible() && !Window().isMinimized(); };
    // Each step starts from the state the one before left, so the order matters.
    const struct : TNamedCase {
        QSystemTrayIcon::ActivationReason Reason;
        bool Shown;
    } steps[] = {{"ClickHides", QSystemTrayIcon::Trigger, false},
                 {"ClickShows", QSystemTrayIcon::Trigger, true},
                 {"DoubleClickKeepsItShown", QSystemTrayIcon::DoubleClick, true},
                 {"ClickHidesAgain", QSystemTrayIcon::Trigger, false},
                 {"DoubleClickShows", QSystemTrayIcon::DoubleClick, true},
                 {"ContextMenuKeepsItShown", QSystemTrayIcon::Context, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        emit icon.activated(step.Reason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == step.Shown; }));
        EXPECT_FALSE(Window().EndRequested());
    }
}

struct TExitCase {
    const char* Name;
    bool SchedulerOn;
    TAnswer Answer;
    bool Asked;
    bool Ends;
};

TEST_F(MainWindowTest, ExitAsksOnlyWhileTheSchedulerRunsAndOnlyNoKeepsItRunning) {
    // Escape counts as Nein and keeps the program running, while the close box ends it like Ja.
    const TExitCase cases[] = {
        {"off", false, anYes, false, true},
        {"on, Ja", true, anYes, true, true},
        {"on, Nein", true, anNo, true, false},
        {"on, Esc", true, anEscape, true, false},
        {"on, Schliessfeld", true, anCloseBox, true, true},
    };
    for (const TExitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(c.SchedulerOn ? QStringList{"/A"} : QStringList{});
        const TNextDialog question(c.Answer);
        QTest::keyClick(&Window(), Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(question.Seen(), c.Asked);
        if (c.Asked) {
            EXPECT_EQ(question.Headline(), "Aufgabenplaner läuft noch!");
            EXPECT_EQ(question.Text(),
                      "Der Aufgabenplaner ist noch aktiviert. Wollen Sie das Programm trotzdem "
                      "beenden und die Überwachung von eventuell laufenden Aufgaben abbrechen?");
        }
        EXPECT_EQ(Window().EndRequested(), c.Ends);
        EXPECT_EQ(Window().Scheduler().Engine().EndRequested(), c.Ends);
        EXPECT_EQ(Window().SchedulerActive(), c.SchedulerOn);
        Close();
    }
}

TEST_F(MainWindowTest, ExitWhileARunWaitsLeavesTheProgramRunning) {
    const std::string pidFile = Path("pid");
    // The shell writes its own process id, and exec then puts sleep in its place under the same
    // id, so pid names the waiting program itself. The double quotes keep the script one argument
    // for -c.
    WriteJobFile({{"Warten", true, "/bin/sh", "-c \"echo $$ > '" + pidFile + "'; exec sleep 30\""}});
    Open();
    Window().JobList().SelectJob(0);
    const pid_t pid = RunSelectedUntilPid(pidFile);
    ASSERT_GT(pid, 0);
    const TNextDialog question(anYes);
    Actions().acFileExit->trigger();
    // Only a running scheduler leads to the question; a run started by hand does not.
    EXPECT_FALSE(question.Seen());
    EXPECT_TRUE(Window().EndRequested());
    Close();
    // Signal 0 sends nothing and only checks that the process exists; SIGKILL then ends it, so
    // that the sleep does not outlast the test.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
}

TEST_F(MainWindowTest, JobFileThatCannotBeWrittenAtTheEndIsReported) {
    Open();
    // The folder does not exist, so saving fails when Close() destroys the window; the answerer
    // has to be there by then.
    Window().Storage().SetFileName(Path("missing/folder/velmorCron.xml"));
    const TNextDialog error(anOk);
    Close();
    EXPECT_TRUE(error.Seen());
    EXPECT_TRUE(error.Text().contains("missing/folder")) << error.Text().toStdString();
}

TEST(SingleInstance, SecondHolderOfTheNameSeesTheFirstUntilItEnds) {
    // The process id keeps test programs running side by side from sharing the name.
    const std::string name = "VELMOR_CRON_TEST_" + std::to_string(::getpid());
    {
        const TSingleInstance first(name);
        EXPECT_FALSE(first.AlreadyRunning());
        // Both objects live in one process, so the check must tell holders apart and not
        // processes.
        const TSingleInstance second(name);
        EXPECT_TRUE(second.AlreadyRunning());
        EXPECT_EQ(second.HolderPid(), ::getpid()) << "a second start can name the holder";
    }
    const TSingleInstance again(name);
    EXPECT_FALSE(again.AlreadyRunning());
    std::remove(InstanceLockPath(name).c_str());
}

TEST(EndSignals, EachTerminationSignalBecomesOneEndRequest) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // Has to exist before the signal is raised, because the default action of all three
        // signals ends the process.
        TEndSignals endSignals;
        QSignalSpy spy(&endSignals, &TEndSignals::EndRequested);
        ::raise(sig);
        EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() > 0; })) << sig;
    }
}

} // namespace
} // namespace vmc::test
