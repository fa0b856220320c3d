/*
 * Turns a run and its times into the German texts shown to the user. RunToolTip puts the lines of
 * a tool tip together from the two other functions and the texts of the event log's helpers.
 */
#include "vmc_runtips.h"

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

QString TwoDigits(int64_t value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Units are cut off, not rounded: 59,999 ms gives "59 s", 185,000 ms gives "3 min 05 s" and
// 7,380,000 ms gives "2 h 03 min".
QString DurationText(int64_t ms) {
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    const int64_t seconds = ms / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(TwoDigits(seconds % 60));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(TwoDigits(seconds / 60 % 60));
}

QString LocalTimeText(const QDateTime& utc) {
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString RunToolTip(const TRunRecord& run) {
    QStringList lines = {OneLineText(run.FTitle), "Start: " + LocalTimeText(run.FStartUtc),
                         "Dauer: " + DurationText(run.DurationMs()), "Ergebnis: " + ResultText(run)};
    // Attempts count from 0, so the first repetition, with FAttempt 1, reads "Versuch 2".
    if (run.FAttempt > 0)
        lines << QStringLiteral("%1, Versuch %2").arg(TriggerText(run.FTrigger)).arg(run.FAttempt + 1);
    const QStringList output =
        run.FFirstOutput.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    // An empty line sets the output apart. first() must not be asked for more lines than there
    // are, hence the minimum.
    if (!output.isEmpty())
        lines << QString() << output.first(std::min(output.size(), ToolTipOutputLines));
    return lines.join('\n');
}

} // namespace vmc
