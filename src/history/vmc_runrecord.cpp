#include "vmc_runrecord.h"

namespace vmc {

TRunOutcome OutcomeOf(const TRunRecord& run) {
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
    }
    return {};
}

} // namespace vmc
