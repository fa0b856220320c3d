/*
 * Checks the job objects as they stand in memory, and the scrambling of text to hex, without
 * reading or writing a file. The model tests create jobs through a list and look at the fields,
 * the index, the id and the suspended flag that follow from adding, deleting or setting a last
 * run. The scramble tests send bytes to hex and back. Each test builds its own objects, so their
 * order does not matter.
 */
#include "case_name.h"
#include "vmc_jobs.h"
#include "vmc_scramble.h"

#include <gtest/gtest.h>

#include <random>

using namespace vmc;
using vmc::test::TNamedCase;

TEST(JobModel, NewObjectsStartEmpty) {
    TJobStorage storage;
    EXPECT_EQ(storage.MaxLogLines, 1000);
    EXPECT_EQ(storage.JobList().Count(), 0);

    TScheduledJob* job = storage.JobList().Add();
    EXPECT_FALSE(job->Active);
    EXPECT_EQ(job->FIconIndex, -1);
    EXPECT_EQ(job->Frequency, frOnce);
    EXPECT_EQ(job->WeekDay, wdMonday);
    EXPECT_TRUE(job->WeekDays.Empty());
    EXPECT_FALSE(job->IsRunning());
    EXPECT_FALSE(job->FSuspended);
    for (const TJobMail* mail : {&job->SuccessMail, &job->FailureMail}) {
        EXPECT_FALSE(mail->Enabled);
        EXPECT_TRUE(mail->Attachments.empty());
        EXPECT_TRUE(mail->FScreenShotFile.empty());
    }
    EXPECT_EQ(job->Collection(), &storage.JobList());
    EXPECT_EQ(job->Index(), 0);
}

TEST(JobModel, WeekDaySetUsesOneBitPerDay) {
    // Monday is bit 0 and Sunday bit 6: Monday to Friday give 1+2+4+8+16 = 31, the weekend 32+64 =
    // 96, and 0xFF loses its unused eighth bit to become 127.
    EXPECT_EQ((TWeekDays{wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday}.Bits()), 31);
    EXPECT_EQ((TWeekDays{wdSaturday, wdSunday}.Bits()), 96);
    EXPECT_EQ(TWeekDays(0xFF).Bits(), 127);
}

TEST(JobModel, LastRunSuspendsOnlyAnIdleOnceJob) {
    struct Case : TNamedCase {
        TScheduleFrequency Frequency;
        bool Running;
        TDateTime Value;
        bool Suspended;
    };
    const Case cases[] = {
        {"OnceIdle", frOnce, false, 39146.5, true},    {"OnceNeverRun", frOnce, false, 0, false},
        {"OnceRunning", frOnce, true, 39146.5, false}, {"Daily", frDaily, false, 39146.5, false},
        {"StartUp", frStartUp, false, 39146.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TJobList list;
        TScheduledJob* job = list.Add();
        job->Frequency = c.Frequency;
        // A running job is told by a non-null thread pointer, so the job's own address stands in
        // for a thread here. It points to no thread and must not be used as one.
        job->FJobThread = c.Running ? reinterpret_cast<TJobThread*>(job) : nullptr;
        job->SetLastRun(c.Value);
        EXPECT_EQ(job->LastRun(), c.Value);
        EXPECT_EQ(job->FSuspended, c.Suspended) << int(c.Frequency) << " " << c.Running << " " << c.Value;
        job->FJobThread = nullptr;
    }
}

TEST(JobModel, DeletingRenumbersAndIdsAreNeverReused) {
    TJobList list;
    const std::string first = list.Add()->Id();
    TScheduledJob* second = list.Add();
    list.Delete(0);
    EXPECT_EQ(second->Index(), 0);
    EXPECT_EQ(list.FindById(first), nullptr);
    EXPECT_EQ(list.FindById(second->Id()), second);
    EXPECT_NE(list.Add()->Id(), first);
    EXPECT_THROW(list.Delete(5), std::out_of_range);
}

TEST(Scramble, RoundTripsEveryLengthUpTo255) {
    EXPECT_EQ(ScrambleToHex(""), "");
    // The fixed seed gives the same bytes on each run, so a failing length can be repeated.
    std::mt19937 random(7);
    for (size_t length = 1; length <= 255; ++length) {
        std::string plain(length, '\0');
        for (char& c : plain)
            c = static_cast<char>(random() & 0xFF);
        const std::string hex = ScrambleToHex(plain);
        ASSERT_EQ(hex.size(), 2 * length);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(UnscrambleFromHex(hex), plain);
        std::string lower = hex;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(UnscrambleFromHex(lower), plain);
    }
    EXPECT_NE(ScrambleToHex("geheim"), "67656865696D"); // not the plain bytes
}

TEST(Scramble, ToleratesBrokenHex) {
    const std::string hex = ScrambleToHex("ab");
    EXPECT_EQ(UnscrambleFromHex(hex + "F"), "ab"); // an odd last digit is ignored
    EXPECT_EQ(UnscrambleFromHex("zz").size(), 1U); // not a digit counts as 0
}
