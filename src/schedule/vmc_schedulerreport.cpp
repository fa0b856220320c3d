// What the scheduler tells about a finished run beyond its outcome: repetitions after a failure, the
// failure once no repetition is left, the recovery after failures, and the silence of an overdue job.
#include "vmc_clock.h"
#include "vmc_datefmt.h"
#include "vmc_noticemail.h"
#include "vmc_retryplan.h"
#include "vmc_runentry.h"
#include "vmc_scheduler.h"

namespace vmc {
namespace {

QString MomentText(TDateTime value) {
    return QString::fromStdString(FormatDateTime("dd.mm.yyyy hh:nn:ss", value));
}

} // namespace

// Each path sets run.FMail, so the record tells what became of the mail even when none was asked
// for. True comes back only from the failure path with no repetition left; a planned repetition
// and every other outcome give false.
bool TScheduler::ReportRun(TScheduledJob& job, const TRunOutcome& outcome, const TConsoleExcerpt& mailLines,
                           TRunRecord& run) {
    if (outcome.Rules().FailureReactions) {
        // Only the first failure of a row sets the moment. Later failures and repetitions leave
        // it, so a recovery can name the start of the first failed run.
        if (job.FFailedSince == 0)
            job.FFailedSince = job.LastRun();
        // While a repetition is planned, the mail, the suspension and the end of the series are
        // all held back.
        if (const std::optional<TRetryStep> retry = PlanRetry(job, Now())) {
            WriteLog(lkWarning,
                     JobText(job) + QStringLiteral(" wird in %1 Minuten erneut versucht (Versuch %2 von %3).")
                                        .arg(retry->Minutes)
                                        .arg(retry->Attempt)
                                        .arg(retry->Count));
            run.FMail = MailNotAskedText();
            return false;
        }
        run.FMail = SendStatusMail(job, outcome, mailLines);
        EndSeries(job);
        // Suspension leaves Active untouched, yet FollowEvent and StartPendingEvent pass over a
        // suspended job just as they do an inactive one.
        if (job.DeactivateOnError)
            job.FSuspended = true;
        return true;
    }
    EndSeries(job);
    run.FMail = SendStatusMail(job, outcome, mailLines);
    // A verdict of rvNeither is no recovery: FFailedSince stays set for a later success.
    if (outcome.Verdict() == rvSucceeded)
        ReportRecovery(job, LocalOf(run.FEndUtc));
    return false;
}

void TScheduler::ReportRecovery(TScheduledJob& job, TDateTime end) {
    if (FOverdue.Succeeded(job, end))
        WriteLog(lkInfo, JobText(job) + " ist wieder erfolgreich gelaufen und nicht mehr überfällig.");
    // Cleared before NotifyRecovery is looked at. Otherwise a job that wants no notice would keep
    // the old moment, and its next failure would seem to have begun back then.
    const TDateTime failedSince = std::exchange(job.FFailedSince, 0);
    if (failedSince == 0 || !job.NotifyRecovery)
        return;
    WriteLog(lkInfo, JobText(job) + " läuft wieder (Fehler seit " + MomentText(failedSince) + ").");
    if (auto mail = ComposeRecoveryMail(job, failedSince))
        FMailer.Send(std::move(*mail), "Status-Mail wird versendet...");
    emit Recovered(QString::fromStdString(job.Title), UtcOf(failedSince));
}

void TScheduler::ReportOverdue(const TScheduledJob& job) {
    const TDateTime since = FOverdue.OverdueSince(job);
    WriteLog(lkWarning, JobText(job) + " ist überfällig seit " + MomentText(since) + ": seit " +
                            QString::number(job.OverdueHours) + " Stunden kein erfolgreicher Lauf.");
    // The log entry and the signal do not depend on a mail being composed.
    if (auto mail = ComposeOverdueMail(job, since))
        FMailer.Send(std::move(*mail), "Status-Mail wird versendet...");
    emit Overdue(QString::fromStdString(job.Title), UtcOf(since));
    emit RefreshJobList();
}

} // namespace vmc
