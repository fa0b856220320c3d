#include "jobfile_fixture.h"

#include "vmc_atomicfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vmc;
using namespace vmc::test;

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
    WriteFile(path, example.substr(0, example.find("<KillProcess>")));

    TJobStorage storage;
    EXPECT_NO_THROW(storage.LoadFromFile(path));
    EXPECT_FALSE(storage.LoadComplete());
    EXPECT_NE(storage.LoadError().find("XML"), std::string::npos);
    ASSERT_EQ(storage.JobList().Count(), 1);
    EXPECT_EQ(storage.JobList().Items(0)->Interval, 60);
    EXPECT_TRUE(storage.HideSendToTrayWarning);

    WriteFile(path, "");
    storage.LoadFromFile(path);
    EXPECT_FALSE(storage.LoadComplete());
    EXPECT_EQ(storage.JobList().Count(), 0);

    WriteFile(path, example);
    storage.LoadFromFile(path);
    EXPECT_TRUE(storage.LoadComplete());
    EXPECT_EQ(storage.LoadError(), "");
}

TEST(JobStorage, ValueErrorGoesToTheCallerAndMarksTheLoadIncomplete) {
    TTempFolder folder;
    const std::string path = folder.File("wert.xml");
    WriteFile(path, DocumentWithJobs("<o><Hidden>2</Hidden></o>"));
    TJobStorage storage;
    EXPECT_THROW(storage.LoadFromFile(path), EJobFileError);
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
    small.rlim_cur = 1000;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        storage.Save();
        ADD_FAILURE() << "Save did not report the failed write";
    } catch (const EJobFileError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("konnte nicht gespeichert werden"), std::string::npos);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadWholeFile(path), "bisher");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    storage.SetFileName(folder.File("fehlt/velmorCron.xml"));
    EXPECT_THROW(storage.Save(), EJobFileError);
}

// A process killed at any moment while saving leaves a job file that loads completely.
TEST(JobStorage, KilledWhileSavingLeavesALoadableFile) {
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    TJobStorage storage;
    storage.SetFileName(path);
    for (int i = 0; i < 2000; ++i) {
        TScheduledJob* job = storage.JobList().Add();
        job->Title = "Aufgabe " + std::to_string(i);
        job->FailureMail.Attachments = {"/tmp/a", "", "/tmp/c"};
    }
    storage.Save();

    std::mt19937 random(11);
    for (int round = 0; round < 15; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                storage.Save();
        }
        usleep(2000 + random() % 40000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        TJobStorage loaded;
        ASSERT_NO_THROW(loaded.LoadFromFile(path));
        ASSERT_TRUE(loaded.LoadComplete()) << loaded.LoadError();
        EXPECT_EQ(loaded.JobList().Count(), 2000);
    }
}
