// The one answer to when a job runs next and why, as the tick starts it and the lists show it.
#include "case_name.h"
#include "vmc_nextrunplan.h"

#include <gtest/gtest.h>

#include <functional>

namespace vmc {
namespace {

using test::TCaseName;
using test::TNamedCase;

// Monday, 5 March 2007, 10:00.
const TDateTime Monday10 = EncodeDateTime(2007, 3, 5, 10, 0, 0);

TDateTime At(int hour, int minute) {
    return EncodeDateTime(2007, 3, 5, hour, minute, 0);
}

void HourlyWindow(TScheduledJob& job) {
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays(127);
    job.StartTime = EncodeTime(8, 0, 0, 0);
    job.EndTime = EncodeTime(18, 0, 0, 0);
    job.Interval = 60;
}

struct TPlanCase : TNamedCase {
    std::function<void(TScheduledJob&)> Setup;
    TNextRunReason Reason;
    TDateTime Time;
    TDateTime Missed;
};

const TPlanCase Cases[] = {
    {{"OnceJobThatRanHasNone"},
     [](TScheduledJob& job) {
         job.DateTime = At(9, 0);
         job.SetLastRun(At(9, 0));
     },
     nrNever,
     0,
     0},
    {{"OnceJobWithARepetitionShowsIt"},
     [](TScheduledJob& job) {
         job.DateTime = At(9, 0);
         job.SetLastRun(At(9, 0));
         job.FRetryDue = At(10, 5);
     },
     nrRetry,
     At(10, 5),
     0},
    {{"RegularSlotBeforeTheRepetitionComesFirst"},
     [](TScheduledJob& job) {
         HourlyWindow(job);
         job.SetLastRun(At(9, 30));
         job.FRetryDue = At(11, 0);
     },
     nrSchedule,
     At(10, 30),
     0},
    {{"RepetitionBeforeTheRegularSlot"},
     [](TScheduledJob& job) {
         HourlyWindow(job);
         job.SetLastRun(At(9, 30));
         job.FRetryDue = At(10, 5);
     },
     nrRetry,
     At(10, 5),
     0},
    {{"StartUpJobComesBackOnlyByItsRepetition"},
     [](TScheduledJob& job) {
         job.Frequency = frStartUp;
         job.FRetryDue = At(10, 20);
     },
     nrRetry,
     At(10, 20),
     0},
    {{"MissedWeeklyMomentIsMadeUpNow"},
     [](TScheduledJob& job) {
         job.Frequency = frWeekly;
         job.WeekDays = TWeekDays(127);
         job.DateTime = EncodeTime(3, 0, 0, 0);
         job.Interval = 1;
         job.RetrieveMissedRun = true;
         job.SetLastRun(EncodeDateTime(2007, 3, 2, 3, 0, 0));
     },
     nrCatchUp,
     0,
     At(3, 0)},
    {{"ScheduleAhead"}, [](TScheduledJob& job) { HourlyWindow(job); }, nrSchedule, At(10, 0), 0},
};

class NextRunPlanTest : public ::testing::TestWithParam<TPlanCase> {};

TEST_P(NextRunPlanTest, AnswersWhenAndWhy) {
    const TPlanCase& c = GetParam();
    TJobList jobs;
    TScheduledJob& job = *jobs.Add();
    job.Active = true;
    c.Setup(job);
    const TNextRun next = NextRun(job, Monday10);
    EXPECT_EQ(next.Reason, c.Reason);
    if (c.Reason == nrCatchUp) {
        EXPECT_LE(ToMSecs(next.Time), ToMSecs(Monday10)) << "due now";
        EXPECT_EQ(ToMSecs(next.Missed), ToMSecs(c.Missed));
    } else {
        EXPECT_EQ(ToMSecs(next.Time), ToMSecs(c.Time));
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, NextRunPlanTest, ::testing::ValuesIn(Cases), TCaseName());

TEST(NextRunPlan, ReasonsInTextAndForScripts) {
    EXPECT_EQ(WithReason("heute 10:05", nrRetry), "heute 10:05 (Wiederholung)");
    EXPECT_EQ(WithReason("heute 03:00", nrCatchUp), "heute 03:00 (Nachholen)");
    EXPECT_EQ(WithReason("heute 11:00", nrSchedule), "heute 11:00");
    EXPECT_STREQ(NextRunReasonKey(nrCatchUp), "catchUp");
    EXPECT_STREQ(NextRunReasonKey(nrNever), "never");
}

} // namespace
} // namespace vmc
