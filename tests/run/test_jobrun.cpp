// Runs of jobs with real child processes: every outcome, time-outs on a hand-moved clock, abort,
// the end of the program, and that no process is left as a zombie.
#include "case_name.h"
#include "engine_fixture.h"
#include "vmc_jobthread.h"
#include "vmc_paths.h"
#include "vmc_screengrab.h"
#include "vmc_screenshot.h"

#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using namespace vmc;
using namespace vmc::test;

namespace {

// Replaces PATH while it lives.
class TPathPrefix {
public:
    // The old value is copied into a string because the pointer from getenv need not survive the
    // setenv that follows. PATH has to be set, since a string can't be built from null. The old
    // folders stay behind the new one, so sh and the other tools are still found.
    explicit TPathPrefix(const std::string& folder) : FOld(std::getenv("PATH")) {
        ::setenv("PATH", (folder + ":" + FOld).c_str(), 1);
    }
    ~TPathPrefix() { ::setenv("PATH", FOld.c_str(), 1); }

private:
    std::string FOld;
};

// The shebang line and the execute bits let the file be started directly as a program. The body is
// sh code and brings its own final newline.
void MakeScript(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

} // namespace

// Jobs run here as real processes, but their time limits are measured on the fixture's hand-moved
// clock. A MaxTimeOut of 5 minutes therefore passes at once through PassMinutes, while waits for
// files, completions and process ends take real time in the event loop.
class JobRunTest : public EngineTest {
protected:
    // A shell job that writes its process id into the file "pid" and then runs the script.
    TScheduledJob& ShellJob(const std::string& script) {
        // The whole script stands between single quotes, so neither it nor the folder's path may
        // contain one. $$ is the shell's own id; a script that begins with exec keeps that id for
        // the program replacing the shell, so the file then names the program itself.
        return NewJob("sh", "-c 'echo $$ > " + Path("pid") + "; " + script + "'");
    }
    // Ends a process that a test left running on purpose. The check for a positive id comes first
    // because kill with 0 would hit the test's own process group, and 0 is what WaitForPidFile
    // returns when no file appears.
    void EndAndReap(pid_t pid) {
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGKILL);
        // The wait has to process events rather than just sleep, so that the scheduler can notice
        // the end and reap the process; until then the killed process remains as a zombie.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessGone(pid); }, 10000)) << "zombie " << pid;
    }
    // The LL makes the product 64 bits wide. PassMinutes(5, 0) moves the clock by 300000 ms, and
    // PassMinutes(0, 1) by a single millisecond, enough to step over a limit.
    void PassMinutes(int minutes, int extraMSecs) { FClock.AdvanceMSecs(minutes * 60000LL + extraMSecs); }
};

TEST_F(JobRunTest, TheProgramsExitCodeIsTheOutcome) {
    struct Case : TNamedCase {
        std::string Command, Parameters;
        bool Capture;
        // An ordinary exit code comes through unchanged. A program ended by a signal gives 128
        // plus the signal's number as a shell reports it, so SIGTERM, 15, gives 143.
        int32_t Expected;
    } cases[] = {
        {"True", "true", "", false, 0},
        {"ExitThree", "sh", "-c 'exit 3'", false, 3},
        {"ExitTwoFiftyFourCaptured", "sh", "-c \"exit 254\"", true, 254},
        {"KilledBySignal", "sh", "-c 'kill -TERM $$'", false, 128 + SIGTERM},
        {"ExitOneCaptured", "sh", "-c 'exit 1'", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = NewJob(c.Command, c.Parameters);
        job.CaptureOutput = c.Capture;
        // No case expects 77, so a run that left the outcome untouched would be noticed, even in
        // the case that expects 0.
        job.FExitCode = 77;
        const int logBefore = FLog.Count();
        RunToEnd(job);
        EXPECT_EQ(job.FExitCode, c.Expected) << c.Parameters;
        EXPECT_FALSE(job.IsRunning());
        // The clock doesn't move during the run, so the start time can be compared exactly.
        EXPECT_EQ(job.LastRun(), FClock.Now());
        // The completion carries the job's id and an error text. A program that ran and returned a
        // code other than 0 still has an empty text; only a failed launch fills it.
        EXPECT_EQ(FDone.last().at(0).toString().toStdString(), job.Id());
        EXPECT_TRUE(FDone.last().at(1).toString().isEmpty());
        // One run adds exactly one entry. The check is fatal because the next lines read the entry
        // at the old count, which exists only if something was added.
        ASSERT_EQ(FLog.Count(), logBefore + 1);
        EXPECT_EQ(FLog.Entry(logBefore).Kind, lkInfo);
        EXPECT_EQ(FLog.Entry(logBefore).Text, QString("Aufgabe \"Probe\" gestartet."));
    }
}

// A launch can fail on the program, on the working folder or on splitting the parameters. All
// three end alike, with ecLaunchFailed and a completion that holds the reason, whether output is
// captured or not.
TEST_F(JobRunTest, AFailedLaunchIsReportedWithItsReason) {
    struct Case : TNamedCase {
        std::string Command, Parameters, Directory;
        bool Capture;
        // Only a part of the text is compared: the path or word the user needs to find the
        // mistake.
        std::string ReasonPart;
    } cases[] = {
        {"NoSuchPath", "/nonexistent/program", "", "", false, "/nonexistent/program"},
        {"NoSuchProgram", "no-such-program-vmc", "", "", true, "no-such-program-vmc"},
        {"NoSuchFolder", "sh", "-c true", "/nonexistent/folder", false,
         "Arbeitsordner \"/nonexistent/folder\" nicht gefunden"},
        {"NoSuchFolderCaptured", "sh", "-c true", "/nonexistent/folder", true,
         "Arbeitsordner \"/nonexistent/folder\" nicht gefunden"},
        {"OpenQuote", "sh", "-c 'true", "", false, "Anführungszeichen"},
        {"OpenQuoteCaptured", "sh", "-c 'true", "", true, "Anführungszeichen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = NewJob(c.Command, c.Parameters);
        job.Directory = c.Directory;
        job.CaptureOutput = c.Capture;
        RunToEnd(job);
        EXPECT_EQ(job.FExitCode, ecLaunchFailed) << c.Command;
        EXPECT_FALSE(job.IsRunning());
        EXPECT_TRUE(job.FConsoleOutput.Empty());
        EXPECT_TRUE(FDone.last().at(1).toString().contains(QString::fromStdString(c.ReasonPart)))
            << FDone.last().at(1).toString().toStdString();
    }
}

// The program field is one path, found in the working folder before PATH; only the parameters are split
// into words; every run starts in the working folder.
TEST_F(JobRunTest, TheProgramIsOnePathAndRunsInItsWorkingFolder) {
    // The spaces in the folder names matter: a program field split into words would look for a
    // program ending in "my".
    const std::string scripts = Path("my scripts"), work = Path("work dir"), result = Path("result");
    fs::create_directories(scripts + "/sub");
    fs::create_directories(work);
    // The script writes its folder, the number of its arguments and the first of them. The
    // parameters 'a b' c must arrive as two words, so the line ends in "|2|a b"; splitting without
    // regard to the quotes would give 3 and "'a".
    const std::string body = "echo \"$(pwd)|$#|$1\" > '" + result + "'\n";
    MakeScript(scripts + "/backup.sh", body);
    MakeScript(scripts + "/sub/nested.sh", body);
    struct Case : TNamedCase {
        std::string Command, Directory, Expected;
    } cases[] = {
        {"AbsoluteInWorkingFolder", scripts + "/backup.sh", work, work + "|2|a b"},
        {"AbsoluteWithoutFolder", scripts + "/backup.sh", "", fs::current_path().string() + "|2|a b"},
        {"NameInFolder", "backup.sh", scripts, scripts + "|2|a b"},
        {"SubfolderInFolder", "sub/nested.sh", scripts, scripts + "|2|a b"},
        {"DotSlashInFolder", "./backup.sh", scripts, scripts + "|2|a b"},
    };
    // Every case runs with and without capture, so that both ways of starting follow the same
    // rules for paths and folders.
    for (bool capture : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (capture ? ", captured" : ""));
            // Without this a script that never ran could pass on the result of the case before it.
            fs::remove(result);
            TScheduledJob& job = NewJob(c.Command, "'a b' c");
            job.Directory = c.Directory;
            job.CaptureOutput = capture;
            RunToEnd(job);
            EXPECT_EQ(job.FExitCode, 0) << FDone.last().at(1).toString().toStdString();
            EXPECT_EQ(ReadFile(result), c.Expected + "\n");
        }
    }
    TScheduledJob& onPath = NewJob("true");
    onPath.Directory = work; // holds no "true": the one on PATH runs
    RunToEnd(onPath);
    EXPECT_EQ(onPath.FExitCode, 0);
}

TEST_F(JobRunTest, AnEmptyCommandIsRefusedSilently) {
    TScheduledJob& job = NewJob("");
    FEngine.CreateJobThread(job);
    FEngine.Run(job);
    // The refusal uses the same code as a copy already running, not ecLaunchFailed, and leaves no
    // trace in the last run, the log or the completions.
    EXPECT_EQ(job.FExitCode, ecAlreadyRunning);
    EXPECT_FALSE(job.IsRunning());
    EXPECT_EQ(job.LastRun(), 0);
    // Gives a completion that was merely delayed the time to arrive before the count is taken.
    QTest::qWait(50);
    EXPECT_EQ(FDone.count(), 0);
    EXPECT_EQ(FLog.Count(), 0);
}

TEST_F(JobRunTest, FireAndForgetEndsAtOnceAndTheProcessIsStillReaped) {
    TScheduledJob& job = ShellJob("sleep 0.3");
    job.FireAndForget = true;
    // The limit is set to show that it has no effect: the job no longer counts as running after
    // Run, so two minutes later it isn't timed out although its limit was one.
    job.MaxTimeOut = 1;
    FEngine.Run(job);
    EXPECT_EQ(job.FExitCode, ecNotWaited);
    EXPECT_FALSE(job.IsRunning());
    PassMinutes(2, 0);
    EXPECT_FALSE(IsTimedOut(job));
    EXPECT_TRUE(WaitForCompletions(1));
    const pid_t pid = WaitForPidFile(Path("pid"));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessGone(pid); }, 10000));
}

TEST_F(JobRunTest, ACompletionNamesItsJobEvenWhenTheJobIsGone) {
    TScheduledJob& job = NewJob("true");
    job.FireAndForget = true;
    // The id is copied while the job still exists; after the Delete below the reference must not
    // be used.
    const std::string id = job.Id();
    FEngine.Run(job);
    FStorage.JobList().Delete(job.Index());
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(FDone.last().at(0).toString().toStdString(), id);
    EXPECT_EQ(FStorage.JobList().FindById(id), nullptr);
}

TEST_F(JobRunTest, ACopyAlreadyRunningIsNotStartedAgain) {
    // A copy of sleep under a name of its own keeps other sleep processes on the machine from
    // counting as a running copy.
    const std::string program = Path("VmcProbe");
    fs::copy_file("/usr/bin/sleep", program);
    // The order of the cases matters: the copy started by the first one sleeps 30 seconds and is
    // what the second one meets. The third starts another copy beside it.
    struct Case : TNamedCase {
        bool FireAndForget, FireOnlyOnce;
        int32_t Expected;
    } cases[] = {
        {"FirstCopyStarts", true, true, ecNotWaited},             // nothing of that name runs yet: started
        {"SecondCopyRefused", true, true, ecAlreadyRunning},      // the first copy runs
        {"NoCheckWithoutFireOnlyOnce", true, false, ecNotWaited}, // no check without FireOnlyOnce
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = NewJob(program, "30");
        job.FireAndForget = c.FireAndForget;
        job.FireOnlyOnce = c.FireOnlyOnce;
        RunToEnd(job);
        EXPECT_EQ(job.FExitCode, c.Expected);
    }
    TScheduledJob& waited = NewJob("sh", "-c 'exit 5'");
    waited.FireOnlyOnce = true; // checked only together with FireAndForget
    RunToEnd(waited);
    EXPECT_EQ(waited.FExitCode, 5);
    // These jobs write no pid file, so the copies are found by the program their /proc entry links
    // to. The form with the error code gives an empty path for entries that have no such link or
    // may not be read, where the other form would throw. The entry's name is the process id.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == program)
            EndAndReap(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
}

TEST_F(JobRunTest, TimeOutWithoutKillLeavesTheProcessRunning) {
    TScheduledJob& job = ShellJob("exec sleep 30");
    job.MaxTimeOut = 5;
    // A picture is asked for, yet none may be taken below: without KillProcess the time-out only
    // ends the waiting.
    job.FailureMail.Enabled = job.FailureMail.AttachScreenShot = true;
    FEngine.Run(job);
    const pid_t pid = WaitForPidFile(Path("pid"));
    PassMinutes(5, 0);
    EXPECT_FALSE(IsTimedOut(job)); // only strictly later than the maximum run time
    PassMinutes(0, 1);
    ASSERT_TRUE(IsTimedOut(job));
    // The time-out is handled by a direct call, so the test doesn't depend on when the engine
    // would next look for overdue jobs.
    job.FJobThread->HandleTimeOut();
    EXPECT_EQ(job.FExitCode, ecTimedOut);
    EXPECT_FALSE(job.IsRunning());
    EXPECT_FALSE(job.FSuspended);
    EXPECT_TRUE(job.FailureMail.FScreenShotFile.empty());
    EXPECT_TRUE(WaitForCompletions(1));
    EXPECT_TRUE(ProcessAlive(pid));
    EndAndReap(pid);
}

// The window's program installs the grab at its start; while this lives the runs take pictures through it.
struct TScreenGrabInstalled {
    TScreenGrabInstalled() { InstallScreenGrab(); }
    ~TScreenGrabInstalled() { SetScreenGrab({}); }
    // A copy would take the grab away at its own end while the first object still counts on it.
    TScreenGrabInstalled(const TScreenGrabInstalled&) = delete;
    TScreenGrabInstalled& operator=(const TScreenGrabInstalled&) = delete;
};

TEST_F(JobRunTest, TimeOutWithKillEndsTheWholeProcessGroupAfterTheScreenshot) {
    const TScreenGrabInstalled grab;
    for (bool capture : {false, true}) {
        const int done = static_cast<int>(FDone.count());
        // The files of the first round must go, or WaitForPidFile would return the ids of
        // processes that have already ended.
        fs::remove(Path("pid"));
        fs::remove(Path("gpid"));
        // The shell starts a sleep in the background, notes its id and stays in wait. Ending only
        // the shell would leave that sleep alive, which is how the test tells a kill of the group
        // from a kill of one process.
        TScheduledJob& job = ShellJob("sleep 30 & echo $! > " + Path("gpid") + "; echo started; wait");
        job.CaptureOutput = capture;
        job.MaxTimeOut = 1;
        job.KillProcess = true;
        job.FailureMail.Enabled = job.FailureMail.AttachScreenShot = true;
        FEngine.Run(job);
        const pid_t pid = WaitForPidFile(Path("pid"));
        const pid_t grandchild = WaitForPidFile(Path("gpid"));
        ASSERT_GT(grandchild, 0);
        PassMinutes(1, 1);
        ASSERT_TRUE(IsTimedOut(job));
        job.FJobThread->HandleTimeOut();
        EXPECT_EQ(job.FExitCode, ecTimedOutEnded);
        ASSERT_FALSE(job.FailureMail.FScreenShotFile.empty());
        EXPECT_EQ(fs::path(job.FailureMail.FScreenShotFile).parent_path(), fs::path(DataFolder()));
        EXPECT_FALSE(QImage(QString::fromStdString(job.FailureMail.FScreenShotFile)).isNull());
        EXPECT_TRUE(WaitForCompletions(done + 1));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessGone(pid); }, 10000)) << "capture " << capture;
        // The grandchild was started by the shell, not by the scheduler, so reaping it is left to
        // others. Only its end is checked here, whereas the shell itself must be gone entirely.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessAlive(grandchild); }, 10000))
            << "capture " << capture;
        if (capture) {
            EXPECT_EQ(AllLines(job.FConsoleOutput), TStringList{"started"});
        }
    }
}

// In a Wayland session the picture comes from the desktop's screenshot portal; where none answers (here no
// session bus at all) the process is still ended, the mail goes without a picture, and the log says why.
TEST_F(JobRunTest, WithoutAPictureTheLogSaysWhyAndTheProcessIsStillEnded) {
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("WAYLAND_DISPLAY", "wayland-velmorcron-test");
    // The address names a socket that nobody creates, so no connection to a bus can come about.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QByteArray::fromStdString(Path("no-bus")));
    TScheduledJob& job = ShellJob("exec sleep 30");
    job.MaxTimeOut = 1;
    job.KillProcess = true;
    job.FailureMail.Enabled = job.FailureMail.AttachScreenShot = true;
    FEngine.Run(job);
    const pid_t pid = WaitForPidFile(Path("pid"));
    PassMinutes(1, 1);
    job.FJobThread->HandleTimeOut();
    EXPECT_TRUE(WaitForCompletions(1));
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_EQ(job.FExitCode, ecTimedOutEnded);
    EXPECT_TRUE(job.FailureMail.FScreenShotFile.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessGone(pid); }, 10000));
    // At least the start entry and the warning are expected; the warning must be the last one.
    ASSERT_GE(FLog.Count(), 2);
    const TLogEntry& warning = FLog.Entry(FLog.Count() - 1);
    EXPECT_EQ(warning.Kind, lkWarning);
    EXPECT_TRUE(warning.Text.startsWith(QString::fromUtf8(
        "Aufgabe \"Probe\": Für die Fehlermail konnte kein Bildschirmfoto aufgenommen werden (")))
        << warning.Text.toStdString();
}

TEST_F(JobRunTest, APendingScreenshotIsNotTakenAgain) {
    TScheduledJob& job = ShellJob("exec sleep 30");
    job.MaxTimeOut = 1;
    job.KillProcess = true;
    job.FailureMail.Enabled = job.FailureMail.AttachScreenShot = true;
    // The name stands for a picture of an earlier failure that is still waiting. No such file is
    // created, since only the name decides: it must stay as it is and no new picture may appear in
    // the data folder.
    job.FailureMail.FScreenShotFile = Path("pending.png");
    FEngine.Run(job);
    const pid_t pid = WaitForPidFile(Path("pid"));
    PassMinutes(1, 1);
    job.FJobThread->HandleTimeOut();
    EXPECT_EQ(job.FExitCode, ecTimedOutEnded);
    EXPECT_EQ(job.FailureMail.FScreenShotFile, Path("pending.png"));
    EXPECT_FALSE(fs::exists(fs::path(DataFolder()) / "shot0.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessGone(pid); }, 10000));
}

TEST_F(JobRunTest, OutputOfAChildLeftBehindDoesNotHoldUpTheEnd) {
    // The program ends while its child floods the pipe; the run must still end.
    TScheduledJob& job = NewJob("sh", "-c 'yes & echo $! > " + Path("gpid") + "; echo bye'");
    // The background yes inherits the pipe and never stops writing, so a run that read until the
    // pipe was empty or closed would not finish.
    job.CaptureOutput = true;
    RunToEnd(job);
    EXPECT_EQ(job.FExitCode, 0);
    const pid_t flooder = WaitForPidFile(Path("gpid"));
    ASSERT_GT(flooder, 0);
    ::kill(flooder, SIGKILL);
}

TEST_F(JobRunTest, AbortEndsTheWaitingButNotTheProcess) {
    for (bool capture : {false, true}) {
        const int done = static_cast<int>(FDone.count());
        fs::remove(Path("pid"));
        // The program keeps writing after the abort: it must neither block nor die on a closed pipe.
        TScheduledJob& job = NewJob("sh", "-c 'echo first; echo $$ > " + Path("pid") +
                                              "; while true; do echo more; sleep 0.01; done'");
        job.CaptureOutput = capture;
        FEngine.Run(job);
        const pid_t pid = WaitForPidFile(Path("pid"));
        job.FJobThread->Terminate();
        EXPECT_EQ(job.FExitCode, ecStillActive);
        EXPECT_FALSE(job.IsRunning());
        if (capture) {
            // Only the first line is certain; how many lines of "more" were read before the abort
            // depends on timing.
            EXPECT_EQ(job.FConsoleOutput.Head(1), TStringList{"first"});
        }
        EXPECT_TRUE(WaitForCompletions(done + 1));
        // The script writes about every 10 ms, so this leaves room for several writes after the
        // abort. A write to a pipe without a reader would end it by SIGPIPE.
        QTest::qWait(100);
        EXPECT_TRUE(ProcessAlive(pid)) << "capture " << capture;
        EndAndReap(pid);
    }
}

TEST_F(JobRunTest, TheEndOfTheProgramLeavesRunsWithoutCompletion) {
    TScheduledJob& job = ShellJob("exec sleep 30");
    FEngine.Run(job);
    const pid_t pid = WaitForPidFile(Path("pid"));
    // Unlike Terminate, which still brings a completion, this drops the run silently. The process
    // goes on in both cases.
    FEngine.RequestEnd();
    EXPECT_FALSE(job.IsRunning());
    EXPECT_EQ(job.FExitCode, ecStillActive);
    QTest::qWait(100);
    EXPECT_EQ(FDone.count(), 0);
    EXPECT_EQ(FLog.Count(), 1); // the start entry only
    EXPECT_TRUE(ProcessAlive(pid));
    EndAndReap(pid);
}

TEST_F(JobRunTest, ADocumentIsOpenedWithTheDefaultApplication) {
    const std::string bin = Path("bin");
    fs::create_directory(bin);
    MakeScript(bin + "/xdg-open", "echo \"$1\" > " + Path("opened") + "\n");
    WriteFile(Path("report.txt"), "text");
    TPathPrefix path(bin);
    struct Case : TNamedCase {
        std::string Command, Directory;
    } cases[] = {{"AbsolutePath", Path("report.txt"), ""},
                 {"InWorkingFolder", "report.txt", FDir.path().toStdString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(Path("opened"));
        TScheduledJob& job = NewJob(c.Command);
        job.Directory = c.Directory;
        job.FExitCode = 77;
        FEngine.Run(job);
        EXPECT_FALSE(job.IsRunning()); // no process to wait for
        EXPECT_EQ(job.FExitCode, 0);
        // Run doesn't wait for the opener, so the file is polled. Both cases expect the full path:
        // a bare "report.txt" must have been joined with the working folder.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFile(Path("opened")) == Path("report.txt") + "\n"; }));
    }
}

TEST_F(JobRunTest, ParametersAreSplitLikeAShellWithoutRunningOne) {
    // printf takes the first word as its format and repeats it for each further word, so the
    // brackets show where words begin and end. A shell would have replaced the unquoted * by file
    // names; here it arrives as it stands.
    TScheduledJob& job = NewJob("printf", R"('[%s]' "two words" it\'s '$HOME' *)");
    job.CaptureOutput = true;
    RunToEnd(job);
    EXPECT_EQ(AllLines(job.FConsoleOutput), TStringList{"[two words][it's][$HOME][*]"});
}

TEST_F(JobRunTest, ACapturedRunIsWaitedForEvenWhenNotToBeWaitedFor) {
    TScheduledJob& job = NewJob("pwd");
    job.CaptureOutput = true;
    // Capture wins over this setting: the outcome is the real exit code 0 and not ecNotWaited.
    job.FireAndForget = true;
    job.Directory = "/";
    RunToEnd(job);
    EXPECT_EQ(job.FExitCode, 0);
    EXPECT_EQ(AllLines(job.FConsoleOutput), TStringList{"/"});
}

namespace {

// Takes every free file descriptor while it lives, as a program at its limit finds them taken.
class TDescriptorsTaken {
public:
    // Opens until the first failure, which is how the limit shows itself. The close-on-exec flag
    // keeps these descriptors out of programs started meanwhile.
    TDescriptorsTaken() {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            FTaken.push_back(fd);
    }
    ~TDescriptorsTaken() {
        for (const int fd : FTaken)
            ::close(fd);
    }
    // A copy would close the same descriptors a second time, by then perhaps in use for something
    // else.
    TDescriptorsTaken(const TDescriptorsTaken&) = delete;
    TDescriptorsTaken& operator=(const TDescriptorsTaken&) = delete;

private:
    std::vector<int> FTaken;
};

} // namespace

// A scheduled start that finds no descriptor for its pipe leaves the job as it was: still due, with its
// last run and outcome, a one-time job not suspended, and no completion; the log says so once. A start by
// hand, which nothing would try again, fails with the system's reason instead.
TEST_F(EngineTest, AScheduledStartWithoutADescriptorLeavesTheJobDue) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without privileges. A soft limit of 1024 remains as it is, a larger one than 4096 becomes
    // 4096.
    const rlimit low{std::min<rlim_t>(limit.rlim_cur, 4096), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0); // so that taking them all is quick
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &limit); });
    TScheduledJob& job = NewJob("sh", "-c 'echo da'");
    job.CaptureOutput = true;
    job.Frequency = frOnce;
    // Last run, outcome and suspension get values that a real start would change, so the checks
    // below can tell that the job was left alone.
    job.SetLastRun(EncodeDateTime(2026, 3, 1, 9, 0, 0));
    job.FSuspended = false;
    job.FExitCode = 7;
    FLog.WriteLog(lkInfo, "vorher"); // the log file is open from here on
    {
        const TDescriptorsTaken taken;
        // The start is tried twice, as successive ticks would, to show further down that the
        // warning is logged only once.
        EXPECT_FALSE(FEngine.Run(job, rtTick));
        EXPECT_FALSE(FEngine.Run(job, rtTick));
        EXPECT_FALSE(job.IsRunning());
        EXPECT_EQ(job.LastRun(), EncodeDateTime(2026, 3, 1, 9, 0, 0));
        EXPECT_EQ(job.FExitCode, 7);
        EXPECT_FALSE(job.FSuspended);
        // Here Run returns true although the launch fails: the start counts as made, and its
        // failure arrives as a completion.
        EXPECT_TRUE(FEngine.Run(job, rtRunNow));
        ASSERT_TRUE(WaitForCompletions(1));
        EXPECT_EQ(job.FExitCode, ecLaunchFailed);
        EXPECT_TRUE(FDone.last().at(1).toString().contains("Too many open files"))
            << FDone.last().at(1).toString().toStdString();
        FEngine.CompletionHandled(QString::fromStdString(job.Id()));
    }
    job.SetLastRun(EncodeDateTime(2026, 3, 1, 9, 0, 0));
    RunToEnd(job);
    EXPECT_EQ(job.FExitCode, 0);
    EXPECT_EQ(AllLines(job.FConsoleOutput), TStringList{"da"});
    // Leaves time for stray completions. The two expected ones belong to the start by hand and to
    // the last run.
    QTest::qWait(50);
    EXPECT_EQ(FDone.count(), 2) << "a start put off brings no completion";
    const QString logged = QString::fromStdString(ReadFile(Path("stderr.txt")));
    EXPECT_EQ(logged.count("[WARN] Dem Programm gehen die Dateideskriptoren aus (höchstens "), 1)
        << logged.toStdString();
    const QString file = QString::fromStdString(ReadFile(FLog.FileName()));
    // Each line in the file ends in CR LF, so counting the pairs counts the lines, including those
    // written while no descriptor was free.
    EXPECT_EQ(file.count("\r\n"), 4) << "the open log file took every line: " << file.toStdString();
    EXPECT_EQ(file.count("[WARN] Dem Programm gehen die Dateideskriptoren aus"), 1);
}

namespace vmc {
namespace {

// A process group asked to end that ignores the request is killed once the grace is over.
TEST(ChildProcessStop, AGroupThatIgnoresTheRequestIsKilledAfterTheGrace) {
    const QTemporaryDir dir;
    const std::string ready = dir.filePath("ready").toStdString();
    // Plain sleep dies of the request itself: 128 + 15 = 143. In the second script the shell
    // ignores SIGTERM and its sleep inherits that, so only SIGKILL helps: 128 + 9 = 137. Its "exit
    // 0" would show if just the sleep were killed and the shell went on.
    for (const auto& [script, exitCode] :
         {std::pair{"sleep 30", 128 + SIGTERM}, {"trap \"\" TERM; sleep 30; exit 0", 128 + SIGKILL}}) {
        SCOPED_TRACE(script);
        // Each round must wait for the file of its own shell, not for the one left by the round
        // before.
        std::filesystem::remove(ready);
        int error = 0;
        // The replace of no characters at position 0 puts ": > ready; " in front of the script,
        // with the file's full path. The colon does nothing, but its redirection creates the file
        // and so reports that the shell is running.
        auto process = TChildProcess::Start(
            TLaunch{{"/bin/sh", "-c", std::string(script).replace(0, 0, ": > " + ready + "; ")}, {}, false},
            nullptr, error);
        ASSERT_TRUE(process) << error;
        std::optional<int> ended;
        QObject::connect(process.get(), &TChildProcess::Finished, [&](int code) { ended = code; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(ready); }, 5000));
        // The grace is 300 ms, while the wait below allows 5 seconds. Both are far shorter than
        // the sleep of 30 seconds, so an end in time can't come from the script running out.
        process->StopGroup(300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 5000));
        EXPECT_EQ(*ended, exitCode);
    }
}

} // namespace
} // namespace vmc
