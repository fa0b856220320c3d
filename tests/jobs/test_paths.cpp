/*
 * Checks where the data files of the program are placed and how they are named. A test sets a
 * program path, redirects the environment to a temporary folder and compares the resulting paths.
 * The program path and the borrowed file name are kept between calls, so the tests reset them at
 * their end. Environment changes are undone by a guard object when its scope ends.
 */
#include "case_name.h"
#include "jobfile_fixture.h"

#include "vmc_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

using namespace vmc;
using namespace vmc::test;

namespace {

// Sets an environment variable for the lifetime of the object and then restores it. The name is
// kept as a pointer, not copied, so it must outlive the object; the string literals used here do.
class TEnvironmentOverride {
public:
    TEnvironmentOverride(const char* name, const std::string& value) : FName(name) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name))
            FOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~TEnvironmentOverride() {
        // A variable that did not exist before is removed again, which is different from leaving
        // it set to an empty text.
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

} // namespace

TEST(Paths, FilesAreNamedAfterTheProgramInItsWritableFolder) {
    TTempFolder folder;
    SetProgramFileForTests(folder.File("velmorCron"));
    EXPECT_EQ(DataFolder(), folder.Path().string());
    EXPECT_EQ(JobFilePath(), folder.File("velmorCron.xml"));
    EXPECT_EQ(JobBackupPath(), folder.File("velmorCron.bak"));
    EXPECT_EQ(DataFilePath(".log"), folder.File("velmorCron.log"));
    SetProgramFileForTests("");
}

TEST(Paths, ProgramInAFolderItCannotWriteUsesTheUserDataFolder) {
    TTempFolder folder;
    // The folder does not exist, so nothing can be written beside the program and the user's data
    // folder has to be used.
    SetProgramFileForTests("/nonexistent/bin/velmorCron", TTestCopy::ByRule);
    {
        TEnvironmentOverride xdg("XDG_DATA_HOME", folder.Path().string());
        EXPECT_EQ(JobFilePath(), folder.File("velmor/velmorCron.xml"));
        // Asking for the path must also have created the folder, so that a caller can write the
        // file straight away.
        EXPECT_TRUE(std::filesystem::is_directory(folder.File("velmor")));
    }
    {
        TEnvironmentOverride xdg("XDG_DATA_HOME", "");
        // Here the base is HOME, to which .local/share is added before the program's own folder.
        TEnvironmentOverride home("HOME", folder.Path().string());
        EXPECT_EQ(DataFolder(), folder.File(".local/share/velmor"));
    }
    SetProgramFileForTests("");
}

// Which copy keeps its files beside itself: only one meant to be portable, whatever its folder allows.
struct TCopyCase : TNamedCase {
    const char* Program;                  // the program file, below the folder "top"
    std::vector<const char*> FolderFiles; // what "top" already holds
    const char* BorrowedName;             // the daemon's data files named after the window's program
    // True expects the folder of the program itself, false the folder velmor below XDG_DATA_HOME.
    bool Beside;
};

class DataFolderOfACopy : public ::testing::TestWithParam<TCopyCase> {};

TEST_P(DataFolderOfACopy, IsBesideTheProgramOnlyForAPortableCopy) {
    const TCopyCase& c = GetParam();
    TTempFolder folder;
    const std::filesystem::path program = folder.Path() / "top" / c.Program;
    // Only the folders are created. The program file itself is never written, as its path is
    // enough for the rule.
    std::filesystem::create_directories(program.parent_path());
    // These files go into "top" even when the program lies deeper, which lets a case put a marker
    // above the program.
    for (const char* name : c.FolderFiles)
        std::ofstream(folder.Path() / "top" / name) << "x";
    SetProgramFileForTests(program.string(), TTestCopy::ByRule);
    if (c.BorrowedName)
        NameDataFilesAfter(c.BorrowedName);
    const TEnvironmentOverride xdg("XDG_DATA_HOME", folder.File("data"));
    // For tests/window/test_lists the expected folder is top/tests/window, not "top", where
    // CMakeCache.txt lies.
    const std::filesystem::path expected =
        c.Beside ? program.parent_path() : folder.Path() / "data" / "velmor";
    const std::string name = c.BorrowedName ? c.BorrowedName : program.filename().string();
    EXPECT_EQ(DataFolder(), expected.string());
    EXPECT_EQ(JobFilePath(), (expected / (name + ".xml")).string());
    NameDataFilesAfter("");
    SetProgramFileForTests("");
}

// A job file or marker counts only directly beside the program and only under the name used for
// the data files, so velmorcrond.portable does nothing for a daemon that uses velmorCron.
// CMakeCache.txt also counts from a folder further up.
INSTANTIATE_TEST_SUITE_P(
    Paths, DataFolderOfACopy,
    ::testing::Values(
        TCopyCase{"InstalledUnderAWritablePrefix", "velmorCron", {}, nullptr, false},
        TCopyCase{
            "OtherFilesDoNotMakeItPortable", "velmorCron", {"velmorCron.ini", "notes.xml"}, nullptr, false},
        TCopyCase{"JobFileAlreadyBeside", "velmorCron", {"velmorCron.xml"}, nullptr, true},
        TCopyCase{"PortableMarker", "velmorCron", {"velmorCron.portable"}, nullptr, true},
        TCopyCase{"DaemonBesideTheWindowsJobFile", "velmorcrond", {"velmorCron.xml"}, "velmorCron", true},
        TCopyCase{"DaemonBesideTheMarker", "velmorcrond", {"velmorCron.portable"}, "velmorCron", true},
        TCopyCase{
            "DaemonsOwnNameIsNotTheMarker", "velmorcrond", {"velmorcrond.portable"}, "velmorCron", false},
        TCopyCase{"BuildFolder", "velmorCron", {"CMakeCache.txt"}, nullptr, true},
        TCopyCase{
            "TestProgramInsideTheBuildFolder", "tests/window/test_lists", {"CMakeCache.txt"}, nullptr, true},
        TCopyCase{"MarkerOfAnotherFolderBelow", "bin/velmorCron", {"velmorCron.portable"}, nullptr, false}),
    TCaseName());

// The dot in the folder name b.c and the first dot in velmor.cron.xml must both survive.
TEST(Paths, ChangeFileExtReplacesOnlyTheLastExtension) {
    EXPECT_EQ(ChangeFileExt("/a/b.c/velmorCron", ".xml"), "/a/b.c/velmorCron.xml");
    EXPECT_EQ(ChangeFileExt("/a/velmor.cron.xml", ".bak"), "/a/velmor.cron.bak");
}
