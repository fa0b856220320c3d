// What every outcome of a run means, for each who reports it: the verdict, the completion line, the job
// list's and the history's text and colour, the mail and the reactions to a failure.
#include "case_name.h"
#include "vmc_jobs.h"
#include "vmc_runoutcome.h"

#include <gtest/gtest.h>

namespace vmc {
namespace {

using test::TCaseName;
using test::TNamedCase;

struct TOutcomeCase : TNamedCase {
    int32_t Code;
    const char* SuccessCodes; // the job's list; empty means "0"
    TRunVerdict Verdict;
    TLogKind CompletionKind;
    const char* CompletionTail;
    const char* ResultText;
    TLogKind Colour;
    TOutcomeMail Mail;
    bool FailureReactions;
};

class OutcomeTableTest : public ::testing::TestWithParam<TOutcomeCase> {};

// Light green is the colour of information, light red of warnings, light blue of errors, light grey of
// plain output.
const TOutcomeCase Outcomes[] = {
    {{"ExitZero"}, 0, "", rvSucceeded, lkInfo, " beendet mit Ergebnis 0", "OK", lkInfo, omSuccessMail, false},
    {{"ExitThreeRefused"},
     3,
     "",
     rvFailed,
     lkError,
     " beendet mit Ergebnis 3",
     "Fehler (3)",
     lkWarning,
     omFailureMail,
     true},
    {{"ExitThreeAccepted"},
     3,
     "0 3",
     rvSucceeded,
     lkInfo,
     " beendet mit Ergebnis 3",
     "OK",
     lkInfo,
     omSuccessMail,
     false},
    {{"ExitZeroNotListed"},
     0,
     "1",
     rvFailed,
     lkError,
     " beendet mit Ergebnis 0",
     "Fehler (0)",
     lkWarning,
     omFailureMail,
     true},
    {{"AlreadyRunning"},
     ecAlreadyRunning,
     "",
     rvNeither,
     lkInfo,
     " wird bereits ausgeführt.",
     "übersprungen",
     lkOutput,
     omSuccessMail,
     false},
    {{"TimedOut"},
     ecTimedOut,
     "",
     rvFailed,
     lkWarning,
     " nach max. Wartezeit abgebrochen",
     "Zeitüberschreitung",
     lkWarning,
     omFailureMail,
     true},
    {{"TimedOutAndEnded"},
     ecTimedOutEnded,
     "",
     rvFailed,
     lkWarning,
     " nach max. Wartezeit abgebrochen und Prozess beendet",
     "Zeitüberschreitung",
     lkWarning,
     omFailureMail,
     true},
    {{"NotWaitedFor"},
     ecNotWaited,
     "",
     rvSucceeded,
     lkInfo,
     " beendet mit Ergebnis -4",
     "OK",
     lkInfo,
     omSuccessMail,
     false},
    {{"LaunchFailed"},
     ecLaunchFailed,
     "",
     rvFailed,
     lkError,
     " beendet mit Ergebnis -5",
     "nicht gestartet",
     lkError,
     omFailureMail,
     true},
    {{"Aborted"},
     ecStillActive,
     "",
     rvNeither,
     lkInfo,
     " beendet mit Ergebnis 259",
     "abgebrochen",
     lkOutput,
     omSuccessMail,
     false},
    {{"Interrupted"},
     ecInterrupted,
     "",
     rvNeither,
     lkWarning,
     " wurde unterbrochen (Programm beendet).",
     "unterbrochen (Programm beendet)",
     lkWarning,
     omSuccessMail,
     false},
    {{"SkippedForItsConditions"},
     ecConditionUnmet,
     "",
     rvNeither,
     lkWarning,
     " beendet mit Ergebnis -7",
     "übersprungen",
     lkOutput,
     omSuccessMail,
     false},
    {{"EndedOnBattery"},
     ecConditionEnded,
     "",
     rvNeither,
     lkWarning,
     " abgebrochen: Stromnetz",
     "abgebrochen: Stromnetz",
     lkOutput,
     omSuccessMail,
     false},
};

TEST_P(OutcomeTableTest, OneMeaningForEveryone) {
    const TOutcomeCase& c = GetParam();
    TJobList jobs;
    TScheduledJob& job = *jobs.Add();
    job.SuccessExitCodes = c.SuccessCodes;
    job.FExitCode = c.Code;
    const TRunOutcome outcome = TRunOutcome::Of(job);
    EXPECT_EQ(outcome.Code(), c.Code);
    EXPECT_EQ(outcome.Verdict(), c.Verdict);
    EXPECT_EQ(outcome.Failed(), c.Verdict == rvFailed);
    EXPECT_EQ(outcome.Rules().CompletionKind, c.CompletionKind);
    EXPECT_EQ(outcome.CompletionTail(), QString::fromUtf8(c.CompletionTail));
    EXPECT_EQ(outcome.ResultText(), QString::fromUtf8(c.ResultText));
    EXPECT_EQ(ResultColourKind(outcome.Rules().Result), c.Colour);
    EXPECT_EQ(outcome.Rules().Mail, c.Mail);
    EXPECT_EQ(outcome.Rules().FailureReactions, c.FailureReactions);

    // The history reads the same outcome back from the code and the acceptance it stored.
    const TRunOutcome recorded = TRunOutcome::Recorded(c.Code, outcome.Accepted());
    EXPECT_EQ(recorded.Kind(), outcome.Kind());
    EXPECT_EQ(recorded.ResultText(), outcome.ResultText());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeTableTest, ::testing::ValuesIn(Outcomes), TCaseName());

// Runs recorded before jobs could name their success codes know no acceptance: only 0 succeeded.
TEST(RecordedOutcome, UnknownAcceptanceCountsOnlyZero) {
    EXPECT_EQ(TRunOutcome::Recorded(0, std::nullopt).Verdict(), rvSucceeded);
    EXPECT_EQ(TRunOutcome::Recorded(2, std::nullopt).Verdict(), rvFailed);
    EXPECT_EQ(TRunOutcome::Recorded(2, true).Verdict(), rvSucceeded);
    EXPECT_FALSE(TRunOutcome::Recorded(ecTimedOut, std::nullopt).Accepted().has_value());
}

} // namespace
} // namespace vmc
