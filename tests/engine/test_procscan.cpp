// The already-running check against real processes of this user.
#include "engine_fixture.h"
#include "vmc_childprocess.h"
#include "vmc_procscan.h"

#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vmc;
using namespace vmc::test;

namespace {

// Runs a real child process and checks what the process scan says about it. For its tests the
// fixture starts a copy of sleep, the tests ask IsAlreadyRunning by name and optionally by owner,
// and TearDown ends the child before the next one starts. OwnUserName supplies the owner these
// tests expect, read from the password database. The remaining tests need no child: they check the
// owner lookup, the list match and the file name split directly.
std::string OwnUserName() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : std::string();
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

class ProcScanTest : public EngineTest {
protected:
    // A copy of sleep under a name no other process has, running while the test lasts.
    void SetUp() override {
        FProgram = Path("VmcScanProbe");
        fs::copy_file("/usr/bin/sleep", FProgram);
        std::string error;
        FProcess = TChildProcess::Start(TLaunch{{FProgram, "30"}, {}, false}, {}, error);
        ASSERT_TRUE(FProcess) << error;
    }
    void TearDown() override {
        // The wait matters as much as the signal: a child still alive here could be found by the
        // next test's scan. It gives up after 10 seconds and fails the test.
        FProcess->EndGroup();
        EXPECT_TRUE(QTest::qWaitFor([&] { return FProcess->Ended(); }, 10000));
    }

    std::string FProgram;
    std::unique_ptr<TChildProcess> FProcess;
};

TEST_F(ProcScanTest, TheProgramNameMatchesTheFileNameOrTheWholePath) {
    struct Case {
        std::string Name;
        bool Expected;
    } cases[] = {
        {"VmcScanProbe", true}, {"vmcscanprobe", true}, {"VMCSCANPROBE", true},
        {FProgram, true},       {"VmcScanProb", false}, {"/other/VmcScanProbe", false},
    };
    // Case is ignored, but the whole file name must match, so the prefix "VmcScanProb" finds
    // nothing. A name with a slash is compared as a path, so the right file name in another folder
    // is no match either.
    for (const Case& c : cases)
        EXPECT_EQ(IsAlreadyRunning(c.Name, false, ""), c.Expected) << c.Name;
}

TEST_F(ProcScanTest, WithUsersOnlyListedOwnersCount) {
    const std::string me = OwnUserName();
    ASSERT_FALSE(me.empty());
    struct Case {
        std::string List;
        bool Expected;
    } cases[] = {
        {me, true},
        {"alice;" + me, true},
        {Upper(me) + ";bob", true},
        {"alice; " + me, false}, // the blank is part of the listed name
        {"alice;bob", false},
        {"", false},
        {";", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAlreadyRunning("VmcScanProbe", true, c.List), c.Expected) << c.List;
}

TEST(ProcessOwner, NamesTheOwnerOfALiveProcessOnly) {
    std::string user, domain;
    ASSERT_TRUE(GetProcessOwner(::getpid(), user, domain));
    EXPECT_EQ(user, OwnUserName());
    EXPECT_FALSE(domain.empty());
    EXPECT_FALSE(GetProcessOwner(-1, user, domain));
    // 0x3fffffff is above the highest process id Linux hands out (4194304), so no process can have
    // it.
    EXPECT_FALSE(GetProcessOwner(0x3fffffff, user, domain));
}

TEST(ProcessOwner, UserListMembership) {
    EXPECT_TRUE(UserListContains("alice;bob", "Bob"));
    EXPECT_TRUE(UserListContains("jörg", "JÖRG"));
    EXPECT_FALSE(UserListContains("alice; bob", "bob"));
    EXPECT_FALSE(UserListContains("", "bob"));
    EXPECT_FALSE(UserListContains("bobby", "bob"));
}

TEST(FileNamePart, IsTheTextAfterTheLastSlash) {
    EXPECT_EQ(FileNamePart("/opt/tools/Backup"), "Backup");
    EXPECT_EQ(FileNamePart("Backup"), "Backup");
    EXPECT_EQ(FileNamePart("dir/"), "");
}
