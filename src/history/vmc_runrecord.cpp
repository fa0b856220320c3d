/*
 * Turns how a run ended, its flags and exit code, into one outcome, and that outcome into the text
 * and log kind it is shown with. ResultText classifies the record through ResultOf, so both follow
 * the same precedence; ResultLogKind takes an outcome already worked out.
 */
#include "vmc_runrecord.h"

#include "vmc_jobthread.h"

namespace vmc {

// The order of the checks decides where several apply: a run with both FKilled and FAborted set is
// rrTimedOut, and either flag outweighs the exit code.
TRunResult ResultOf(const TRunRecord& run) {
    if (run.FKilled || run.FExitCode == ecTimedOut || run.FExitCode == ecTimedOutEnded)
        return rrTimedOut;
    if (run.FAborted || run.FExitCode == ecStillActive)
        return rrAborted;
    if (run.FExitCode == ecLaunchFailed || run.FExitCode == ecAlreadyRunning)
        return rrNotStarted;
    // A run started without waiting has no exit code of its own: it counts as started well.
    if (run.FExitCode == ecNotWaited)
        return rrOk;
    // The job's own verdict wins over the code: 3 with FExitAccepted true is rrOk, 3 without a
    // verdict is rrFailed.
    return run.FExitAccepted.value_or(run.FExitCode == 0) ? rrOk : rrFailed;
}

QString ResultText(const TRunRecord& run) {
    switch (ResultOf(run)) {
    case rrOk:
        return QStringLiteral("OK");
    case rrFailed:
        return QStringLiteral("Fehler (%1)").arg(run.FExitCode);
    case rrTimedOut:
        return QStringLiteral("Zeitüberschreitung");
    case rrAborted:
        return QStringLiteral("abgebrochen");
    case rrNotStarted:
        return QStringLiteral("nicht gestartet");
    }
    return {};
}

QString TriggerText(TRunTrigger trigger) {
    switch (trigger) {
    case rtTick:
        return QStringLiteral("Zeitplan");
    case rtCatchUp:
        return QStringLiteral("Nachholen");
    case rtRunNow:
        return QStringLiteral("Jetzt ausführen");
    case rtStartUp:
        return QStringLiteral("Programmstart");
    case rtRetry:
        return QStringLiteral("Wiederholung");
    }
    return {};
}

TLogKind ResultLogKind(TRunResult result) {
    switch (result) {
    case rrOk:
        return lkInfo;
    case rrFailed:
    case rrTimedOut:
        return lkWarning;
    case rrAborted:
        return lkOutput;
    case rrNotStarted:
        break;
    }
    return lkError;
}

} // namespace vmc
