/*
 * Builds the texts that name a run: a moment in local time, and a tool tip whose lines for attempt
 * and output appear just where the run has them.
 */
#include "vmc_runtips.h"

#include "vmc_duration.h"
#include "vmc_eventlog.h"
#include "vmc_runrecord.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace vmc {
namespace {

// More lines would let the tool tip cover the timeline it explains.
constexpr qsizetype ToolTipOutputLines = 5;

} // namespace

QString LocalTimeText(const QDateTime& utc) {
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString RunToolTip(const TRunRecord& run) {
    QStringList lines = {OneLineText(run.FTitle), "Start: " + LocalTimeText(run.FStartUtc),
                         "Dauer: " + DurationText(run.DurationMs()), "Ergebnis: " + ResultText(run)};
    // A first attempt gets no line; FAttempt 1 reads "Versuch 2".
    if (run.FAttempt > 0)
        lines << QStringLiteral("%1, Versuch %2").arg(TriggerText(run.FTrigger)).arg(run.FAttempt + 1);
    // A whole sequence of line breaks is one separator, so blank lines do not use up the few lines
    // shown.
    const QStringList output =
        run.FFirstOutput.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    if (!output.isEmpty())
        lines << QString() << output.first(std::min(output.size(), ToolTipOutputLines));
    return lines.join('\n');
}

} // namespace vmc
