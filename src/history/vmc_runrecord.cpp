/*
 * Turns a stored history row into what is shown of it. Its flags and exit code become one outcome,
 * and both the result and its text are taken from that outcome, so the two agree; a run's trigger
 * is turned into its caption by a plain switch.
 */
#include "vmc_runrecord.h"

namespace vmc {

// A row that says the run was ended for its time or aborted is taken at its word.
TRunOutcome OutcomeOf(const TRunRecord& run) {
    // Tested first, so it wins over an abort and over whatever exit code the row holds.
    if (run.FKilled)
        return TRunOutcome::Recorded(ecTimedOutEnded, std::nullopt);
    if (run.FAborted)
        return TRunOutcome::Recorded(ecStillActive, std::nullopt);
    return TRunOutcome::Recorded(run.FExitCode, run.FExitAccepted);
}

TRunResult ResultOf(const TRunRecord& run) {
    return OutcomeOf(run).Rules().Result;
}

QString ResultText(const TRunRecord& run) {
    return OutcomeOf(run).ResultText();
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
    case rtAfterJob:
        return QStringLiteral("Nach Aufgabe");
    case rtNetwork:
        return QStringLiteral("Netzwerkverbindung");
    case rtLogOn:
        return QStringLiteral("Anmeldung");
    case rtSkipped:
        return QStringLiteral("Ausgelassen");
    }
    // Reached only by a value outside the cases above, which gets an empty text.
    return {};
}

} // namespace vmc
