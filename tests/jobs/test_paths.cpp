/*
 * Checks where the program's data files go: beside the program file when that folder can be
 * written, otherwise in a velmor folder under the user's data directory. Both path tests pretend a
 * program location with SetProgramFileForTests and finish by resetting it to an empty string,
 * since the setting is shared by the whole process. The last test covers swapping a file extension
 * on its own.
 */
#include "jobfile_fixture.h"

#include "vmc_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace vmc;
using namespace vmc::test;

namespace {

// The optional tells an unset variable from an empty one, so the destructor unsets what was unset
// before. The name is kept as a bare pointer and must outlive the object.
class TEnvironmentOverride {
public:
    TEnvironmentOverride(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name))
            FOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~TEnvironmentOverride() {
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
    SetProgramFileForTests("/nonexistent/bin/velmorCron");
    {
        TEnvironmentOverride xdg("XDG_DATA_HOME", folder.Path().string());
        EXPECT_EQ(JobFilePath(), folder.File("velmor/velmorCron.xml"));
        EXPECT_TRUE(std::filesystem::is_directory(folder.File("velmor")));
    }
    {
        // An empty XDG_DATA_HOME counts as unset, so the folder comes from HOME.
        TEnvironmentOverride xdg("XDG_DATA_HOME", "");
        TEnvironmentOverride home("HOME", folder.Path().string());
        EXPECT_EQ(DataFolder(), folder.File(".local/share/velmor"));
    }
    SetProgramFileForTests("");
}

TEST(Paths, ChangeFileExtReplacesOnlyTheLastExtension) {
    EXPECT_EQ(ChangeFileExt("/a/b.c/velmorCron", ".xml"), "/a/b.c/velmorCron.xml");
    EXPECT_EQ(ChangeFileExt("/a/velmor.cron.xml", ".bak"), "/a/velmor.cron.bak");
}
