// One run of a job as the run history keeps it: what was started, how and when, and how it ended.
#pragma once

#include "vmc_eventlog.h"
#include "vmc_runoutcome.h"
#include "vmc_runtrigger.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace vmc {

struct TRunRecord {
    int64_t FId = 0; // the row of the history; 0 before it is stored
    QString FJobId;  // empty for a run of a job that was gone before the history knew jobs by their ids
    QString FTitle;
    QString FProgram;
    TRunTrigger FTrigger = rtTick;
    QDateTime FStartUtc;
    QDateTime FEndUtc;
    int32_t FExitCode = 0; // the program's exit code, or one of the run's own outcomes (-1 .. -5, 259)
    // Whether the job counted the exit code as success; unknown for runs recorded before jobs could name
    // their success codes, when only 0 did.
    std::optional<bool> FExitAccepted;
    int32_t FAttempt = 0;  // 0 for a run of its own, k for the k-th repetition after failed runs
    bool FKilled = false;  // ended because its maximum run time was over
    bool FAborted = false; // its waiting was ended by the user or the end of the program
    int64_t FOutputLines = 0;
    QString FMail;        // what became of the status mail: sent, not asked for, or why it failed
    QString FFirstOutput; // the first few captured lines, for a tool tip
    // The captured lines with their times, packed (vmc_outputpack.h): on the way into the file, and in a
    // run read with its output; empty otherwise and for a run without output.
    QByteArray FOutput;

    int64_t DurationMs() const { return FStartUtc.msecsTo(FEndUtc); }
};

// The run's outcome, judged as the job judged it when the run ended.
TRunOutcome OutcomeOf(const TRunRecord& run);
TRunResult ResultOf(const TRunRecord& run);
QString ResultText(const TRunRecord& run);
// "Zeitplan", "Nachholen", "Jetzt ausführen", "Programmstart", "Wiederholung", "Ausgelassen"
QString TriggerText(TRunTrigger trigger);

} // namespace vmc
