/*
 * Builds history records from a job's state and converts between the program's local clock and
 * UTC. RunRecordOf starts from StartedRunRecordOf, so the open and the completed record of a run
 * carry the same job id and start as long as the job's last run is unchanged between the two
 * calls. The remaining functions supply the German texts for the mail column.
 */
#include "vmc_runentry.h"

#include "vmc_outputpack.h"
#include "vmc_runoutcome.h"

#include <QDate>
#include <QTime>

#include <algorithm>

namespace vmc {
namespace {

// A tool tip's worth of output.
constexpr size_t FirstOutputLines = 5;
// Counted in UTF-16 units after the conversion to QString, not in bytes of the stored line.
constexpr qsizetype FirstOutputWidth = 200;

QString FirstOutput(const TStringList& lines) {
    QStringList first;
    for (size_t i = 0; i < std::min(lines.size(), FirstOutputLines); ++i)
        first << QString::fromStdString(lines[i]).left(FirstOutputWidth);
    return first.join(u'\n');
}

} // namespace

QDateTime UtcOf(TDateTime local) {
    const int64_t msecs = ToMSecs(local);
    // Rounds down for moments before 30 December 1899, so that the time of day stays non-negative:
    // -1 ms gives day -1 and 86399999 ms, which is 23:59:59.999 on the 29th.
    const int64_t day = msecs >= 0 ? msecs / MSecsPerDay : (msecs - MSecsPerDay + 1) / MSecsPerDay;
    const QDate date = QDate(1899, 12, 30).addDays(day);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs - day * MSecsPerDay));
    return QDateTime(date, time).toUTC();
}

TDateTime LocalOf(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                          time.msec());
}

TRunRecord StartedRunRecordOf(const TScheduledJob& job, TRunTrigger trigger) {
    TRunRecord run;
    run.FJobId = QString::fromStdString(job.Id());
    run.FTitle = QString::fromStdString(job.Title);
    run.FProgram = QString::fromStdString(job.Command);
    run.FTrigger = trigger;
    run.FStartUtc = UtcOf(job.LastRun());
    // Holds the place until RunRecordOf sets the real end.
    run.FEndUtc = run.FStartUtc;
    run.FAttempt = job.FAttempt;
    return run;
}

TRunRecord RunRecordOf(const TScheduledJob& job, TRunTrigger trigger, TDateTime end,
                       const TConsoleExcerpt& output) {
    TRunRecord run = StartedRunRecordOf(job, trigger);
    // A clock set back during the run can put the end before the start; the run then counts as
    // zero long.
    run.FEndUtc = std::max(UtcOf(end), run.FStartUtc);
    const TRunOutcome outcome = TRunOutcome::Of(job);
    run.FExitCode = outcome.Code();
    run.FExitAccepted = outcome.Accepted();
    run.FKilled = outcome.Kind() == okTimedOutEnded;
    run.FAborted = outcome.Kind() == okStillActive;
    // The excerpt may have dropped lines from the middle: 5 in Head, 90 left out and 5 in Tail
    // count as 100.
    run.FOutputLines = static_cast<int64_t>(output.Head.size() + output.LeftOut + output.Tail.size());
    run.FFirstOutput = FirstOutput(output.Head);
    run.FOutput = PackOutput(job.FRunOutput);
    return run;
}

QString MailNotAskedText() {
    return QStringLiteral("nicht verlangt");
}

QString MailQueuedText() {
    return QStringLiteral("wird versendet");
}

QString MailNotQueuedText() {
    return QStringLiteral("nicht versendet: Der Mailversand ist beendet.");
}

QString MailInterruptedText() {
    return QStringLiteral("nicht versendet: Das Programm wurde während des Laufs beendet.");
}

QString MailAttemptText(const TMailAttempt& attempt) {
    const QString reason = QString::fromStdString(attempt.Error);
    switch (attempt.Outcome) {
    case TMailOutcome::Sent:
        return QStringLiteral("versendet");
    case TMailOutcome::Kept:
        return QStringLiteral("im Postausgang für einen neuen Versuch: ") + reason;
    case TMailOutcome::Held:
        return QStringLiteral("im Postausgang, bis die Mail-Einstellungen geändert sind: ") + reason;
    case TMailOutcome::Taken:
        return QStringLiteral("von einem anderen Versandvorgang übernommen");
    // Leaves the switch for the return below it, which appends the reason.
    case TMailOutcome::Lost:
        break;
    }
    return QStringLiteral("nicht versendet: ") + reason;
}

} // namespace vmc
