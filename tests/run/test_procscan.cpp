// The already-running check against real processes of this user.
#include "case_name.h"
#include "engine_fixture.h"
#include "vmc_childprocess.h"
#include "vmc_procscan.h"
#include "vmc_spawnsetup.h"

#include <QTest>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace vmc;
using namespace vmc::test;

namespace {

// Goes by the real user id; the name is empty when the user database has no entry for it, which a
// caller has to rule out before using it as a list entry.
std::string OwnUserName() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : std::string();
}

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// can hold.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Each test starts with VmcScanProbe already running. Processes started through TChildProcess and
// bare forked children are kept in separate lists, because they are ended and reaped in different
// ways.
class ProcScanTest : public EngineTest {
protected:
    void SetUp() override { FProgram = StartProbe("VmcScanProbe"); }
    void TearDown() override {
        // These are direct children with no object watching them, so waitpid has to reap them or
        // they would stay behind as zombies.
        for (pid_t pid : FForked) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (const auto& process : FProcesses) {
            process->EndGroup();
            EXPECT_TRUE(QTest::qWaitFor([&] { return process->Ended(); }, 10000));
        }
    }

    // Starts a program that runs while the test lasts.
    pid_t Start(const std::vector<std::string>& arguments) {
        // Returns -1 after a failed start. The check is an EXPECT because gtest's ASSERT macros
        // need a function that returns void.
        int error = 0;
        auto process = TChildProcess::Start(TLaunch{arguments, {}, false}, nullptr, error);
        EXPECT_TRUE(process) << SystemErrorText(error);
        if (!process)
            return -1;
        // The fixture takes ownership so that the process can be ended in TearDown; after the move
        // the local pointer is empty, hence the pid is read through the list.
        FProcesses.push_back(std::move(process));
        return FProcesses.back()->Pid();
    }
    // A copy of sleep under a name no other process has, running; returns its path.
    std::string StartProbe(const std::string& name) {
        // copy_file throws if the target exists, so a name can be used once per folder.
        const std::string path = Path(name);
        fs::copy_file("/usr/bin/sleep", path);
        Start({path, "30"});
        return path;
    }
    std::string WriteScript(const std::string& name, const std::string& text) {
        const std::string path = Path(name);
        WriteFile(path, text);
        // Replaces all permissions with read, write and execute for the owner; without execute the
        // script could not be started directly through its #! line.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    std::string FProgram;
    std::vector<std::unique_ptr<TChildProcess>> FProcesses;
    std::vector<pid_t> FForked;
};

struct TMatchCase : TNamedCase {
    std::string Command;
    bool Expected;
};

// The user check is off here, so the command's name alone decides, whoever owns the process.
void ExpectMatches(const std::vector<TMatchCase>& cases) {
    for (const TMatchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsAlreadyRunning(c.Command, "", false, ""), c.Expected) << c.Command;
    }
}

TEST_F(ProcScanTest, TheProgramNameMatchesTheFileNameInAnyFolder) {
    ExpectMatches({
        {"ExactName", "VmcScanProbe", true},
        {"LowerCase", "vmcscanprobe", true},
        {"UpperCase", "VMCSCANPROBE", true},
        {"FullPath", FProgram, true},
        {"OtherFolder", "/other/VmcScanProbe", true},
        {"Shorter", "VmcScanProb", false},
        {"FolderOnly", "/other/", false},
    });
}

// On Linux a script runs as its interpreter; it is found by its own name all the same.
TEST_F(ProcScanTest, ScriptsAndRenamedProcessesMatchByTheNameTheUserKnows) {
    // The distribution's interpreter itself: a version manager's shim on PATH would first run as a script.
    Start({WriteScript("VmcScanScript.sh", "#!/bin/sh\nsleep 30\nexit 0\n")});
    // Here the script is merely an argument of python3, so its name has to be found behind the
    // interpreter's.
    Start({"/usr/bin/python3", WriteScript("VmcScanPy.py", "import time\ntime.sleep(30)\n")});
    // A process name set by the program itself; the kernel keeps 15 bytes of it.
    const std::string code =
        "import ctypes, time; ctypes.CDLL(None).prctl(15, b'VmcScanCommNameLonger'); time.sleep(30)";
    const pid_t renamed = Start({"/usr/bin/python3", "-c", code});
    // The name changes only once Python is up and has called prctl; scanning earlier would meet
    // the old name. VmcScanCommName is exactly the 15 bytes kept.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadFile("/proc/" + std::to_string(renamed) + "/comm") == "VmcScanCommName\n"; },
        10000));
    ExpectMatches({
        {"ScriptName", "VmcScanScript.sh", true},
        {"ScriptPath", Path("VmcScanScript.sh"), true},
        {"ScriptCaseFolded", "vmcscanscript.SH", true},
        {"ScriptWithoutExtension", "VmcScanScript", false},
        {"PythonScript", "VmcScanPy.py", true},
        {"PythonScriptOtherFolder", "/other/VmcScanPy.py", true},
        {"PythonWithoutExtension", "VmcScanPy", false},
        {"Interpreter", "python3", true},
        {"ProcessName", "VmcScanCommName", true},
        {"LongerProcessName", "VmcScanCommNameLonger", true},
        {"ShorterProcessName", "VmcScanCommNam", false},
        {"ProgramText", code, false}, // program text given with -c is no script
    });
}

TEST_F(ProcScanTest, ALinkAndTheFileItLeadsToMatchEachOther) {
    fs::create_symlink(FProgram, Path("VmcScanLink"));
    const std::string target = Path("VmcScanTarget");
    fs::copy_file("/usr/bin/sleep", target);
    fs::create_symlink(target, Path("VmcScanVia"));
    // The process's program file is VmcScanTarget, while its first argument still ends in
    // VmcScanVia.
    Start({Path("VmcScanVia"), "30"});
    ExpectMatches({
        {"LinkName", Path("VmcScanLink"), true}, // the program runs under the name of the link's file
        {"StartedThroughALink", "/other/VmcScanVia",
         true}, // the program was started through a link of this name
        {"SameNameOtherLink", "/other/VmcScanLink",
         false}, // the same name, but not the link to the running file
    });
}

TEST_F(ProcScanTest, AProcessOfAnotherUserCountsOnlyForThatUser) {
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can start a process under another user";
    const passwd* other = ::getpwnam("nobody");
    if (!other)
        GTEST_SKIP() << "there is no user nobody";
    // Copied out at once: getpwnam's result may lie in static storage that a later lookup, such as
    // the one in OwnUserName, overwrites.
    const uid_t uid = other->pw_uid;
    const gid_t gid = other->pw_gid;
    const std::string otherName = other->pw_name;
    // Prepared before the fork, so the child only makes system calls. The first argument differs
    // from the program file's name, so VmcScanOther can be found only through the command line.
    char program[] = "/usr/bin/sleep", name[] = "VmcScanOther", seconds[] = "30";
    char* argv[] = {name, seconds, nullptr};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, since after setuid the process may no longer change it. If either
        // call fails, the child leaves with 127 instead of running sleep as root, and _exit skips
        // the exit handlers inherited from the test program.
        if (::setgid(gid) == 0 && ::setuid(uid) == 0)
            ::execv(program, argv);
        ::_exit(127);
    }
    // Noted before the next ASSERT, which may leave the test early; TearDown still ends the child.
    FForked.push_back(pid);
    // Until execv has taken effect, the child shows the test program's own command line.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadFile("/proc/" + std::to_string(pid) + "/cmdline").starts_with("VmcScanOther"); },
        10000));
    EXPECT_TRUE(IsAlreadyRunning("VmcScanOther", "", false, ""));
    EXPECT_TRUE(IsAlreadyRunning("VmcScanOther", "", true, "alice;" + otherName));
    EXPECT_FALSE(IsAlreadyRunning("VmcScanOther", "", true, OwnUserName()));
}

TEST_F(ProcScanTest, WithUsersOnlyListedOwnersCount) {
    const std::string me = OwnUserName();
    ASSERT_FALSE(me.empty());
    struct Case : TNamedCase {
        std::string List;
        bool Expected;
    } cases[] = {
        {"OwnName", me, true},
        {"OwnNameSecond", "alice;" + me, true},
        {"OwnNameUpperCase", Upper(me) + ";bob", true},
        {"BlankBeforeOwnName", "alice; " + me, false}, // the blank is part of the listed name
        {"OthersOnly", "alice;bob", false},
        {"Empty", "", false},
        {"SeparatorOnly", ";", false},
    };
    // With the user check on, an empty list matches nobody; it does not mean everybody.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsAlreadyRunning("VmcScanProbe", "", true, c.List), c.Expected) << c.List;
    }
}

// Neither number can belong to a process: -1 is no process id, and 0x3fffffff (1073741823) lies
// far above Linux's highest limit of 4194304.
TEST(ProcessOwner, NamesTheOwnerOfALiveProcessOnly) {
    std::string user, domain;
    ASSERT_TRUE(GetProcessOwner(::getpid(), user, domain));
    EXPECT_EQ(user, OwnUserName());
    EXPECT_FALSE(domain.empty());
    EXPECT_FALSE(GetProcessOwner(-1, user, domain));
    EXPECT_FALSE(GetProcessOwner(0x3fffffff, user, domain));
}

// Entries are compared whole and without regard to case, also beyond ASCII (ö and Ö); a blank
// after the semicolon belongs to the entry.
TEST(ProcessOwner, UserListMembership) {
    EXPECT_TRUE(UserListContains("alice;bob", "Bob"));
    EXPECT_TRUE(UserListContains("jörg", "JÖRG"));
    EXPECT_FALSE(UserListContains("alice; bob", "bob"));
    EXPECT_FALSE(UserListContains("", "bob"));
    EXPECT_FALSE(UserListContains("bobby", "bob"));
}
