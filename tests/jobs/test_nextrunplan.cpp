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

// Gives moments on the same Monday as Monday10, so At(10, 5) lies five minutes after the moment
// the plans are asked for.
TDateTime At(int hour, int minute) {
    return EncodeDateTime(2007, 3, 5, hour, minute, 0);
}

// The bits 127 select all seven weekdays. A last run at 09:30 plus the 60 minutes puts the next
// regular slot at 10:30, which the two repetition cases below compete with.
void HourlyWindow(TScheduledJob& job) {
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays(127);
    job.StartTime = EncodeTime(8, 0, 0, 0);
    job.EndTime = EncodeTime(18, 0, 0, 0);
    job.Interval = 60;
}

// Time is not compared when Reason is nrCatchUp, and Missed is compared only then, so a case fills
// the unused one with 0.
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
         // The last run equals the one planned moment, which uses it up: nothing is left to plan
         // and the expected time is 0.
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
         // The regular slot at 10:30 is earlier than this repetition, so the earlier moment wins
         // even though a repetition is pending.
         job.FRetryDue = At(11, 0);
     },
     nrSchedule,
     At(10, 30),
     0},
    {{"RepetitionBeforeTheRegularSlot"},
     [](TScheduledJob& job) {
         HourlyWindow(job);
         job.SetLastRun(At(9, 30));
         // Same slot at 10:30, but now the repetition at 10:05 is the earlier one and supplies
         // both time and reason.
         job.FRetryDue = At(10, 5);
     },
     nrRetry,
     At(10, 5),
     0},
    {{"StartUpJobComesBackOnlyByItsRepetition"},
     [](TScheduledJob& job) {
         job.Frequency = frStartUp;
         // No clock time is set for this job, so the repetition is the only thing that can give it
         // a next run.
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
         // The last run was on Friday at 03:00 and each weekday is selected, so Saturday, Sunday
         // and Monday were missed. Only the latest of them, Monday 03:00, is expected as the
         // missed moment.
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
    // Runs after Active is set and before the plan is asked for, so a case starts from an active
    // job with otherwise untouched fields.
    c.Setup(job);
    const TNextRun next = NextRun(job, Monday10);
    EXPECT_EQ(next.Reason, c.Reason);
    if (c.Reason == nrCatchUp) {
        // A made-up run has no exact moment to compare: whatever is not later than now starts at
        // once.
        EXPECT_LE(ToMSecs(next.Time), ToMSecs(Monday10)) << "due now";
        EXPECT_EQ(ToMSecs(next.Missed), ToMSecs(c.Missed));
    } else {
        // Times are compared as whole milliseconds, because TDateTime counts days in floating
        // point and equal moments may differ in the last digits.
        EXPECT_EQ(ToMSecs(next.Time), ToMSecs(c.Time));
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, NextRunPlanTest, ::testing::ValuesIn(Cases), TCaseName());

TEST(NextRunPlan, ReasonsInTextAndForScripts) {
    EXPECT_EQ(WithReason("heute 10:05", nrRetry), "heute 10:05 (Wiederholung)");
    EXPECT_EQ(WithReason("heute 03:00", nrCatchUp), "heute 03:00 (Nachholen)");
    // A regular run is the normal case and gets no reason in brackets.
    EXPECT_EQ(WithReason("heute 11:00", nrSchedule), "heute 11:00");
    EXPECT_STREQ(NextRunReasonKey(nrCatchUp), "catchUp");
    EXPECT_STREQ(NextRunReasonKey(nrNever), "never");
}

} // namespace
} // namespace vmc

namespace vmc {
namespace {

// Stands in for the machine. All conditions hold at first, so a case switches off just the ones it
// is about.
class TFixedState : public TConditionState {
public:
    bool Mains = true;
    bool Network = true;
    bool Unmetered = true;
    bool Folder = true;
    bool OnMains() const override { return Mains; }
    // The Unmetered flag counts only when the caller asks for an unmetered network; otherwise a
    // metered one is good enough.
    bool NetworkUp(bool unmetered) const override { return Network && (!unmetered || Unmetered); }
    bool FolderPresent(const std::string& /*path*/) const override { return Folder; }
};

struct TWaitCase : TNamedCase {
    std::function<void(TScheduledJob&, TFixedState&)> Setup;
    TConditionKind WaitingFor;
};

const TWaitCase WaitCases[] = {
    {{"AllMet"},
     [](TScheduledJob& job, TFixedState&) { job.OnlyOnMains = job.OnlyOnNetwork = true; },
     ckNone},
    {{"OnBattery"},
     [](TScheduledJob& job, TFixedState& s) { job.OnlyOnMains = true, s.Mains = false; },
     ckMains},
    {{"BatteryWithoutTheCondition"}, [](TScheduledJob&, TFixedState& s) { s.Mains = false; }, ckNone},
    {{"Offline"},
     [](TScheduledJob& job, TFixedState& s) { job.OnlyOnNetwork = true, s.Network = false; },
     ckNetwork},
    {{"MeteredAllowed"},
     [](TScheduledJob& job, TFixedState& s) { job.OnlyOnNetwork = true, s.Unmetered = false; },
     ckNone},
    {{"MeteredRefused"},
     [](TScheduledJob& job, TFixedState& s) {
         // A metered network that the job refuses is reported as ckNetwork, the same kind as no
         // network at all.
         job.OnlyOnNetwork = job.NotMetered = true, s.Unmetered = false;
     },
     ckNetwork},
    {{"FolderMissing"},
     [](TScheduledJob& job, TFixedState& s) { job.RequiredFolder = "/media/x", s.Folder = false; },
     ckFolder},
    {{"MainsComesFirst"},
     [](TScheduledJob& job, TFixedState& s) {
         // Both conditions fail here; mains power is checked before the folder, so it is the one
         // named.
         job.OnlyOnMains = true, job.RequiredFolder = "/media/x", s.Mains = false, s.Folder = false;
     },
     ckMains},
};

class NextRunWaiting : public ::testing::TestWithParam<TWaitCase> {};

// A due run waits for the first condition that is not met, for 24 hours from now by default; one that is
// not due yet waits for nothing.
TEST_P(NextRunWaiting, WaitsForTheFirstConditionNotMet) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    HourlyWindow(job);
    // 09:00 plus 60 minutes is exactly 10:00, so the run is due at Monday10 and not yet due at
    // 09:30, the two moments asked for below.
    job.SetLastRun(At(9, 0));
    TFixedState state;
    GetParam().Setup(job, state);
    const TNextRun due = NextRun(job, Monday10, &state);
    EXPECT_EQ(due.Reason, GetParam().WaitingFor == ckNone ? nrSchedule : nrWaiting);
    EXPECT_EQ(due.WaitingFor, GetParam().WaitingFor);
    EXPECT_EQ(ToMSecs(due.Time), ToMSecs(Monday10));
    if (GetParam().WaitingFor != ckNone) {
        // The waiting run keeps the reason it would have started for, apart from the reason
        // nrWaiting.
        EXPECT_EQ(due.Then, nrSchedule);
        EXPECT_EQ(ToMSecs(due.Deadline), ToMSecs(Monday10) + 24 * 3600000LL);
    }
    EXPECT_EQ(NextRun(job, At(9, 30), &state).Reason, nrSchedule) << "not due yet";
}

INSTANTIATE_TEST_SUITE_P(Conditions, NextRunWaiting, ::testing::ValuesIn(WaitCases), TCaseName());

// The wait runs from the moment the scheduler began it; the job list, which has no state of the machine,
// reads what the scheduler noted in the job.
TEST(NextRunWaitingNoted, TheDeadlineFollowsTheStartOfTheWait) {
    TJobList list;
    TScheduledJob& job = *list.Add();
    job.Active = true;
    HourlyWindow(job);
    job.SetLastRun(At(9, 0));
    job.OnlyOnMains = true;
    job.ConditionWaitHours = 2;
    // The wait began at 10:00 and may last 2 hours, so the deadline is 12:00. Counting from the
    // moment of asking, 11:30, would wrongly give 13:30.
    job.FWaitingSince = At(10, 0);
    job.FWaitingFor = ckMains;
    const TNextRun next = NextRun(job, At(11, 30));
    EXPECT_EQ(next.Reason, nrWaiting);
    EXPECT_EQ(ToMSecs(next.Deadline), ToMSecs(At(12, 0)));
    EXPECT_EQ(NextRunText(next, job), "wartet auf Stromnetz");
    // Clearing the kind alone ends the wait; FWaitingSince still holds 10:00 and must not matter
    // then.
    job.FWaitingFor = ckNone;
    EXPECT_EQ(NextRun(job, At(11, 30)).Reason, nrSchedule) << "no longer waiting";
}

} // namespace
} // namespace vmc
