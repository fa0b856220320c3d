// A job's identity lasts: made once, kept through edits and saves, never shared by two jobs.
#include "jobfile_fixture.h"
#include "vmc_atomicfile.h"
#include "vmc_jobid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace vmc;
using namespace vmc::test;

TEST(JobId, EveryNewJobHasARandomUuidOfItsOwn) {
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    TJobList jobs;
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        const std::string& id = jobs.Add()->Id();
        ASSERT_TRUE(std::regex_match(id, uuid)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000u);
}

// A job file written before jobs had ids loads as it is; its first save adds only the ids, and the jobs
// keep them from then on.
TEST(JobId, AnOlderJobFileGainsOnlyItsIdLinesAndKeepsThem) {
    TTempFolder dir;
    const std::string file = dir.File("velmorCron.xml");
    const std::string older = ReadFixture("worked_example.xml");
    WriteFileAtomically(file, older, {});

    TJobStorage first;
    first.SetFileName(file);
    first.Load();
    ASSERT_TRUE(first.LoadComplete());
    const std::string id = first.JobList().Items(0)->Id();
    EXPECT_FALSE(id.empty());
    first.Save();
    int ids = 0;
    const std::string saved = ReadWholeFile(file);
    EXPECT_EQ(WithoutIdLines(saved, &ids), older);
    EXPECT_EQ(ids, 1);
    EXPECT_EQ(ReadWholeFile(dir.File("velmorCron.bak")), older) << "the backup is the file as it was";

    TJobStorage second;
    second.SetFileName(file);
    second.Load();
    EXPECT_EQ(second.JobList().Items(0)->Id(), id);
    second.JobList().Items(0)->Title = "Sicherung umbenannt";
    second.JobList().Items(0)->Interval = 30;
    second.Save();
    TJobStorage third;
    third.SetFileName(file);
    third.Load();
    EXPECT_EQ(third.JobList().Items(0)->Id(), id) << "a rename and an edit keep the id";
}

// Two jobs copied by hand in the file share an id; the later one gets a new one, the earlier keeps its own.
TEST(JobId, ACopiedJobInTheFileGetsAnIdOfItsOwn) {
    const std::string job = "<o><Title>A</Title><Id>11111111-2222-4333-8444-555555555555</Id></o>";
    TTempFolder dir;
    const std::string file = dir.File("velmorCron.xml");
    WriteFileAtomically(file, DocumentWithJobs(job + job + "<o><Title>B</Title></o>"), {});
    TJobStorage storage;
    storage.SetFileName(file);
    storage.Load();
    ASSERT_EQ(storage.JobList().Count(), 3);
    EXPECT_EQ(storage.JobList().Items(0)->Id(), "11111111-2222-4333-8444-555555555555");
    EXPECT_NE(storage.JobList().Items(1)->Id(), storage.JobList().Items(0)->Id());
    EXPECT_FALSE(storage.JobList().Items(1)->Id().empty());
    EXPECT_FALSE(storage.JobList().Items(2)->Id().empty());
    EXPECT_NE(storage.JobList().Items(2)->Id(), storage.JobList().Items(1)->Id());
}
