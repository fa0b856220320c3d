#include "vmc_runoutcome.h"

#include "vmc_exitcodes.h"
#include "vmc_jobs.h"

#include <array>

namespace vmc {
namespace {

// By TOutcomeKind. A time-out keeps the warning its completion line always had; an exit code the job
// does not accept and a program that could not be started are failures, and their lines say so as errors.
// A run skipped for its conditions is warned of, but gets no mail: the silence warning is what tells of a
// job skipped again and again.
constexpr std::array<TOutcomeRules, 11> Rules{{
    {rvSucceeded, lkInfo, rrOk, omSuccessMail, false},           // okAccepted
    {rvFailed, lkError, rrFailed, omFailureMail, true},          // okRefused
    {rvNeither, lkInfo, rrSkipped, omSuccessMail, false},        // okAlreadyRunning
    {rvFailed, lkWarning, rrTimedOut, omFailureMail, true},      // okTimedOut
    {rvFailed, lkWarning, rrTimedOut, omFailureMail, true},      // okTimedOutEnded
    {rvSucceeded, lkInfo, rrOk, omSuccessMail, false},           // okNotWaited
    {rvFailed, lkError, rrNotStarted, omFailureMail, true},      // okLaunchFailed
    {rvNeither, lkInfo, rrAborted, omSuccessMail, false},        // okStillActive
    {rvNeither, lkWarning, rrInterrupted, omSuccessMail, false}, // okInterrupted
    {rvNeither, lkWarning, rrSkipped, omSuccessMail, false},     // okConditionUnmet
    {rvNeither, lkWarning, rrAborted, omSuccessMail, false},     // okConditionEnded
}};

// By TRunResult: a run that failed or ran out of time looks like the warning the log gives a time-out,
// one that did not start like the error the log gives it, an aborted or skipped one like plain output. An
// interrupted one looks like the warning the next start logs of it: nobody knows how it would have ended.
constexpr std::array<TLogKind, RunResultCount> ResultColours{lkInfo,  lkWarning, lkWarning, lkOutput,
                                                             lkError, lkOutput,  lkWarning};

TOutcomeKind OwnKind(int32_t code) {
    switch (code) {
    case ecAlreadyRunning:
        return okAlreadyRunning;
    case ecTimedOut:
        return okTimedOut;
    case ecTimedOutEnded:
        return okTimedOutEnded;
    case ecNotWaited:
        return okNotWaited;
    case ecLaunchFailed:
        return okLaunchFailed;
    case ecStillActive:
        return okStillActive;
    case ecInterrupted:
        return okInterrupted;
    case ecConditionUnmet:
        return okConditionUnmet;
    case ecConditionEnded:
        return okConditionEnded;
    default:
        return okAccepted;
    }
}

bool IsOwnCode(int32_t code) {
    return code < 0 || code == ecStillActive;
}

} // namespace

TRunOutcome TRunOutcome::Of(const TScheduledJob& job) {
    const int32_t code = job.FExitCode;
    if (IsOwnCode(code))
        return {code, OwnKind(code)};
    return {code, ExitCodeSucceeds(job, code) ? okAccepted : okRefused};
}

TRunOutcome TRunOutcome::Recorded(int32_t code, std::optional<bool> accepted) {
    if (IsOwnCode(code))
        return {code, OwnKind(code)};
    return {code, accepted.value_or(code == 0) ? okAccepted : okRefused};
}

const TOutcomeRules& TRunOutcome::Rules() const {
    return RulesOf(FKind);
}

std::optional<bool> TRunOutcome::Accepted() const {
    if (FKind == okAccepted || FKind == okRefused)
        return FKind == okAccepted;
    return std::nullopt;
}

QString TRunOutcome::CompletionTail() const {
    switch (FKind) {
    case okTimedOutEnded:
        return QStringLiteral(" nach max. Wartezeit abgebrochen und Prozess beendet");
    case okTimedOut:
        return QStringLiteral(" nach max. Wartezeit abgebrochen");
    case okAlreadyRunning:
        return QStringLiteral(" wird bereits ausgeführt.");
    case okInterrupted:
        return QStringLiteral(" wurde unterbrochen (Programm beendet).");
    case okConditionEnded:
        return QStringLiteral(" abgebrochen: Stromnetz");
    default:
        return " beendet mit Ergebnis " + QString::number(FCode);
    }
}

QString TRunOutcome::ResultText() const {
    if (FKind == okConditionEnded)
        return QStringLiteral("abgebrochen: Stromnetz");
    switch (Rules().Result) {
    case rrOk:
        return QStringLiteral("OK");
    case rrFailed:
        return QStringLiteral("Fehler (%1)").arg(FCode);
    case rrTimedOut:
        return QStringLiteral("Zeitüberschreitung");
    case rrAborted:
        return QStringLiteral("abgebrochen");
    case rrNotStarted:
        return QStringLiteral("nicht gestartet");
    case rrSkipped:
        return QStringLiteral("übersprungen");
    case rrInterrupted:
        return QStringLiteral("unterbrochen (Programm beendet)");
    }
    return {};
}

const TOutcomeRules& RulesOf(TOutcomeKind kind) {
    return Rules.at(kind);
}

TLogKind ResultColourKind(TRunResult result) {
    return ResultColours.at(result);
}

} // namespace vmc
