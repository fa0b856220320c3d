/*
 * Checks how a job file is loaded and saved on a real file system, each test in a temporary folder
 * of its own. Loading has three outcomes: complete, incomplete with the jobs before the fault
 * kept, or an EJobFileError for a bad value. Saving must replace the job file and keep the
 * previous one as the .bak file, and a failed or killed save must not damage either. Several tests
 * count the folder's entries, which also exposes temporary files left behind.
 */
#include "jobfile_fixture.h"

#include "vmc_atomicfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vmc;
using namespace vmc::test;

// A missing file empties the job list but leaves the settings as they were, and it counts as a
// complete load. An existing empty file is different: it is a broken document.
TEST(JobStorage, MissingFileIsAFirstStart) {
    TTempFolder folder;
    TJobStorage storage;
    storage.SmtpHost = "bleibt";
    storage.JobList().Add();
    storage.LoadFromFile(folder.File("fehlt.xml"));
    EXPECT_EQ(storage.JobList().Count(), 0);
    EXPECT_EQ(storage.SmtpHost, "bleibt");
    EXPECT_TRUE(storage.LoadComplete());
}

TEST(JobStorage, BrokenDocumentIsReadUpToItsFault) {
    TTempFolder folder;
    const std::string example = ReadFixture("worked_example.xml");
    const std::string path = folder.File("kaputt.xml");
    // The text is cut just before the KillProcess tag, inside the only job. What stands before the
    // cut must still arrive, such as the Interval of 60.
    WriteFile(path, example.substr(0, example.find("<KillProcess>")));

    TJobStorage storage;
    EXPECT_NO_THROW(storage.LoadFromFile(path));
    EXPECT_FALSE(storage.LoadComplete());
    EXPECT_NE(storage.LoadError().find("XML"), std::string::npos);
    ASSERT_EQ(storage.JobList().Count(), 1);
    EXPECT_EQ(storage.JobList().Items(0)->Interval, 60);
    EXPECT_TRUE(storage.HideSendToTrayWarning);

    // The same storage is loaded again, so this also shows that the job from the load before is
    // gone after a failed load.
    WriteFile(path, "");
    storage.LoadFromFile(path);
    EXPECT_FALSE(storage.LoadComplete());
    EXPECT_EQ(storage.JobList().Count(), 0);

    WriteFile(path, example);
    storage.LoadFromFile(path);
    EXPECT_TRUE(storage.LoadComplete());
    // The error text of the earlier loads must not survive a good one.
    EXPECT_EQ(storage.LoadError(), "");
}

TEST(JobStorage, ValueErrorGoesToTheCallerAndMarksTheLoadIncomplete) {
    TTempFolder folder;
    const std::string path = folder.File("wert.xml");
    WriteFile(path, DocumentWithJobs("<o><Hidden>2</Hidden></o>"));
    TJobStorage storage;
    EXPECT_THROW(storage.LoadFromFile(path), EJobFileError);
    // The state is set even though the load leaves by an exception, so a caller that catches it
    // can still ask LoadComplete and LoadError.
    EXPECT_FALSE(storage.LoadComplete());
    EXPECT_EQ(storage.LoadError(), "Invalid boolean value (2).");
}

TEST(JobStorage, SaveKeepsThePreviousFileAsBackup) {
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    const std::string backup = folder.File("velmorCron.bak");
    WriteFile(path, "alt");
    WriteFile(backup, "uralt");

    TJobStorage storage;
    storage.SetFileName(path);
    storage.SmtpHost = "neu";
    storage.Save();
    // The first save moves "alt" into the backup and drops "uralt". The second save moves the
    // "neu" document there, so the backup is one save behind.
    EXPECT_EQ(ReadWholeFile(backup), "alt");
    EXPECT_EQ(ReadWholeFile(path), WriteJobDocument(storage));

    storage.SmtpHost = "neuer";
    storage.Save();
    TJobStorage loaded;
    loaded.LoadFromFile(backup);
    EXPECT_EQ(loaded.SmtpHost, "neu");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST(JobStorage, FailedWriteLeavesTheJobFileIntact) {
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    WriteFile(path, "bisher");
    TJobStorage storage;
    storage.SetFileName(path);
    for (int i = 0; i < 50; ++i)
        storage.JobList().Add()->Title = "Aufgabe";

    // A file size limit makes the write itself fail half way, as a full disk would.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 1000;
    // Exceeding the limit raises SIGXFSZ, which would end the test process by default. When it is
    // ignored, the write returns an error that Save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        storage.Save();
        ADD_FAILURE() << "Save did not report the failed write";
    } catch (const EJobFileError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("konnte nicht gespeichert werden"), std::string::npos);
    }
    // Limit and handler are restored before the checks, since they apply to the whole process and
    // would disturb later writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadWholeFile(path), "bisher");
    // One entry means that the failed save left neither a temporary file nor a backup.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    storage.SetFileName(folder.File("fehlt/velmorCron.xml"));
    EXPECT_THROW(storage.Save(), EJobFileError);
}

TEST(JobStorage, SavedFilesAreOwnerOnly) {
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    WriteFile(path, "alt");
    ::chmod(path.c_str(), 0644);
    TJobStorage storage;
    storage.SetFileName(path);
    storage.Save();
    for (const std::string& file : {path, folder.File("velmorCron.bak")}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        // The mask takes in the set-id and sticky bits too. The old file had mode 0644, so the
        // backup must be tightened as well and not just renamed.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
    }
}

// A leftover is a regular file named like the job file plus a dot and exactly six ASCII letters or
// digits. The name with the Ä has six bytes after the dot in UTF-8 but still does not match.
TEST(JobStorage, LoadRemovesOnlyTheTemporaryFilesOfSaves) {
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    TJobStorage storage;
    storage.SetFileName(path);
    storage.Save();
    struct Case {
        const char* Name;
        bool Removed;
    } cases[] = {
        {"velmorCron.xml.a1B2c3", true},   {"velmorCron.xml.ZZZZZZ", true},  {"velmorCron.xml.a1B2c", false},
        {"velmorCron.xml.a1B2c3d", false}, {"velmorCron.xml.a1-2c3", false}, {"velmorCron.xml_a1B2c3", false},
        {"velmorCron.bak.a1B2c3", false},  {"anderes.xml.a1B2c3", false},    {"velmorCron.xml.Ä1B2c", false},
    };
    for (const Case& c : cases)
        WriteFile(folder.File(c.Name), "x");
    // Ordner and Verwei are six letters long, so these names fit the pattern; only their kind, a
    // directory and a symbolic link, keeps them from being removed.
    std::filesystem::create_directory(folder.File("velmorCron.xml.Ordner"));
    std::filesystem::create_symlink(path, folder.File("velmorCron.xml.Verwei"));

    storage.Load();
    EXPECT_TRUE(storage.LoadComplete()) << storage.LoadError();
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder.File(c.Name)), !c.Removed) << c.Name;
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("velmorCron.xml.Ordner")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("velmorCron.xml.Verwei")));
}

// A process killed at any moment while saving leaves a job file and a backup that load completely, and
// the next load clears away whatever temporary files the killed save left.
TEST(JobStorage, KilledWhileSavingLeavesLoadableFilesAndNoDebris) {
    // A save of this many jobs takes some milliseconds, so the kills fall into every step of it.
    constexpr int Jobs = 200;
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    const std::string backup = folder.File("velmorCron.bak");
    TJobStorage storage;
    storage.SetFileName(path);
    for (int i = 0; i < Jobs; ++i) {
        TScheduledJob* job = storage.JobList().Add();
        job->Title = "Aufgabe " + std::to_string(i);
        job->FailureMail.Attachments = {"/tmp/a", "", "/tmp/c"};
    }
    storage.Save();
    storage.Save(); // now there is a backup as well

    std::mt19937 random(11);
    for (int round = 0; round < 150; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child saves until it is killed and never returns into the test framework, so it
        // cannot run the parent's checks a second time.
        if (child == 0) {
            for (;;)
                storage.Save();
        }
        // Waits up to 20 ms, so the kill may land before the first save or in one of several.
        usleep(random() % 20000);
        kill(child, SIGKILL);
        // Waiting reaps the child and makes sure that it has stopped writing before the files are
        // examined.
        waitpid(child, nullptr, 0);
        ASSERT_TRUE(std::filesystem::exists(backup)) << "round " << round;

        TJobStorage loaded;
        loaded.SetFileName(path);
        ASSERT_NO_THROW(loaded.Load());
        ASSERT_TRUE(loaded.LoadComplete()) << loaded.LoadError();
        EXPECT_EQ(loaded.JobList().Count(), Jobs);
        // Counted after the load, which has to clear the debris first; the job file and its backup
        // remain.
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2)
            << "round " << round;
        TJobStorage previous;
        previous.LoadFromFile(backup);
        ASSERT_TRUE(previous.LoadComplete()) << previous.LoadError();
        EXPECT_EQ(previous.JobList().Count(), Jobs);
    }
}
