// The outcome of a run and what it means: one table says for every kind of outcome whether the run
// succeeded, how its completion line is logged, how the job list and the history show it, which mail it
// gets and whether the job's reactions to a failure apply. Everybody who reports a run asks it.
#pragma once

#include "vmc_eventlog.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vmc {

class TScheduledJob;

// The run's own outcomes in FExitCode besides the program's exit code; the numbers stay as they are in
// the job's run state, the log, the mails and the history.
inline constexpr int32_t ecAlreadyRunning = -1; // also: empty Command
inline constexpr int32_t ecTimedOut = -2;
inline constexpr int32_t ecTimedOutEnded = -3;
inline constexpr int32_t ecNotWaited = -4;
inline constexpr int32_t ecLaunchFailed = -5;
// The program that ran it ended before the run did (a crash, a kill, a power loss): the next start of the
// copy that holds the lock finds its history row still open and closes it with this code. Negative, so it
// meets no exit code, which is 0 .. 255 or 128 + a signal.
inline constexpr int32_t ecInterrupted = -6;
inline constexpr int32_t ecStillActive = 259;   // the waiting ended while the process still runs
inline constexpr int32_t ecConditionUnmet = -7; // not started: its conditions were not met in time
inline constexpr int32_t ecConditionEnded = -8; // ended because the computer changed to its battery

// What kind of outcome a code is; an exit code is accepted or refused by the job's success codes.
enum TOutcomeKind : uint8_t {
    okAccepted,
    okRefused,
    okAlreadyRunning,
    okTimedOut,
    okTimedOutEnded,
    okNotWaited,
    okLaunchFailed,
    okStillActive,
    okInterrupted,
    okConditionUnmet,
    okConditionEnded,
};

// A run that was aborted, skipped because its program was already running or its conditions were not met,
// or interrupted by the end of the program that ran it neither failed nor succeeded; one started without
// waiting counts as started well.
enum TRunVerdict : uint8_t { rvSucceeded, rvFailed, rvNeither };

// The outcome as the job list and the history show it, each with a text and a colour of its own.
enum TRunResult : uint8_t { rrOk, rrFailed, rrTimedOut, rrAborted, rrNotStarted, rrSkipped, rrInterrupted };
inline constexpr size_t RunResultCount = rrInterrupted + 1;

// Which of the job's two mails a run gets.
enum TOutcomeMail : uint8_t { omSuccessMail, omFailureMail };

struct TOutcomeRules {
    TRunVerdict Verdict;
    TLogKind CompletionKind; // the completion line's kind in the event log
    TRunResult Result;
    TOutcomeMail Mail;
    // Repetitions, DeactivateOnError and HaltServerOnError apply.
    bool FailureReactions;
};

class TRunOutcome {
public:
    // The outcome of the job's last run, judged by the job's success codes.
    static TRunOutcome Of(const TScheduledJob& job);
    // A recorded outcome; accepted is unknown for runs recorded before jobs could name their success
    // codes, when only 0 counted as success.
    static TRunOutcome Recorded(int32_t code, std::optional<bool> accepted);

    int32_t Code() const { return FCode; }
    TOutcomeKind Kind() const { return FKind; }
    const TOutcomeRules& Rules() const;
    TRunVerdict Verdict() const { return Rules().Verdict; }
    bool Failed() const { return Rules().Verdict == rvFailed; }
    // Whether the job counted the code as its program's success; nothing for the run's own outcomes.
    std::optional<bool> Accepted() const;
    // What follows "Aufgabe "<Titel>"" in the completion line.
    QString CompletionTail() const;
    // "OK", "Fehler (3)", "Zeitüberschreitung", "abgebrochen", "abgebrochen: Stromnetz", "nicht gestartet",
    // "übersprungen", "unterbrochen (Programm beendet)"
    QString ResultText() const;

private:
    TRunOutcome(int32_t code, TOutcomeKind kind) : FCode(code), FKind(kind) {}

    int32_t FCode;
    TOutcomeKind FKind;
};

// The rules of one kind of outcome.
const TOutcomeRules& RulesOf(TOutcomeKind kind);
// The event-log kind whose colour the job list and the history show a result in.
TLogKind ResultColourKind(TRunResult result);

} // namespace vmc
