/*
 * Holds a due run back while its conditions are not met, gives it up at its deadline, and ends
 * runs bound to mains power once the computer is on battery. A wait is kept in two fields of the
 * job: FWaitingSince, above 0 while it lasts, and FWaitingFor, the condition last found missing.
 * Wait opens it and passes to SkipWaitingRun at the deadline, while EndWait closes it when the run
 * starts or is no longer due. WatchWaitingFolders reads the same fields, so its folders are as
 * current as its last call.
 */
#include "vmc_scheduler.h"

#include "vmc_datefmt.h"
#include "vmc_jobs.h"
#include "vmc_jobthread.h"
#include "vmc_retryplan.h"
#include "vmc_runentry.h"

#include <cmath>
#include <set>
#include <tuple>

namespace vmc {
namespace {

QString MomentText(TDateTime moment) {
    return QString::fromStdString(FormatDateTime("dd.mm.yyyy hh:nn", moment));
}

QString ConditionName(const TScheduledJob& job, uint8_t kind) {
    return QString::fromStdString(ConditionText(job, static_cast<TConditionKind>(kind)));
}

} // namespace

int64_t TScheduler::Wait(TScheduledJob& job, const TNextRun& next, TDateTime now) {
    const bool began = job.FWaitingSince <= 0;
    // Set before the deadline is checked, because SkipWaitingRun takes it as the start of the
    // record. A run first seen after its deadline is thus skipped at once, with start and end both
    // at now.
    if (began)
        job.FWaitingSince = now;
    // Renewed at each call, as the missing condition can change during the wait; the closing log
    // entry names the latest one.
    job.FWaitingFor = next.WaitingFor;
    // Compared in whole milliseconds; a deadline equal to now has passed.
    if (ToMSecs(next.Deadline) <= ToMSecs(now)) {
        SkipWaitingRun(job, next, now);
        return 0;
    }
    if (began) {
        WriteLog(lkInfo, JobText(job) + " wartet auf " + ConditionName(job, next.WaitingFor) +
                             " (höchstens bis " + MomentText(next.Deadline) + ").");
        emit RefreshJobList();
    }
    return ToMSecs(next.Deadline);
}

// The run is given up as if it had taken place at the deadline, so its job's next moment follows from
// there: the moments that came while it waited are part of it, not runs of their own.
void TScheduler::SkipWaitingRun(TScheduledJob& job, const TNextRun& next, TDateTime now) {
    WriteLog(lkWarning, JobText(job) + " ausgelassen: " + ConditionName(job, next.WaitingFor) + " bis " +
                            MomentText(next.Deadline) + " nicht erfüllt.");
    TRunRecord run;
    run.FJobId = QString::fromStdString(job.Id());
    run.FTitle = QString::fromStdString(job.Title);
    run.FProgram = QString::fromStdString(job.Command);
    run.FTrigger = rtSkipped;
    run.FStartUtc = UtcOf(job.FWaitingSince);
    run.FEndUtc = UtcOf(now);
    run.FExitCode = ecConditionUnmet;
    run.FMail = MailNotAskedText();
    // The wait is cleared only after the log entry and the record have used it. Left set, it would
    // make the job's next wait count from this one's start and begin without its log entry.
    job.FWaitingSince = 0;
    job.FWaitingFor = ckNone;
    EndSeries(job);
    job.SetLastRun(now);
    if (job.Frequency == frStartUp)
        job.FSuspended = true;
    FHistory.Record(run);
    emit RunEnded(run);
    emit RefreshJobList();
    SaveSoon();
}

void TScheduler::EndWait(TScheduledJob& job, TDateTime now, bool starting) {
    if (job.FWaitingSince <= 0)
        return;
    if (starting) {
        // Rounded to the nearest minute, halves upwards: 90 seconds give 2, 29 seconds give 0.
        const auto minutes =
            std::llround(static_cast<double>(ToMSecs(now) - ToMSecs(job.FWaitingSince)) / 60000.0);
        WriteLog(lkInfo, JobText(job) + " startet: " + ConditionName(job, job.FWaitingFor) + " nach " +
                             QString::number(minutes) + " Minuten erfüllt.");
    }
    job.FWaitingSince = 0;
    job.FWaitingFor = ckNone;
}

void TScheduler::NoteUnansweredServices(const TScheduledJob& job) {
    for (const auto& [wanted, kind, box] :
         {std::tuple{job.OnlyOnMains, ckMains, "„Nur am Stromnetz starten“"},
          std::tuple{job.OnlyOnNetwork, ckNetwork, "„Nur mit Netzwerkverbindung starten“"}}) {
        // One bit per kind, shared by all jobs: kind 1 would be the value 2. It is set only once a
        // warning is written, so a service that falls silent later is still reported.
        const uint8_t bit = 1U << kind;
        const QString text = FConditions.NoAnswerText(kind);
        if (!wanted || text.isEmpty() || (FUnansweredLogged & bit))
            continue;
        FUnansweredLogged |= bit;
        // Only the part before the first colon is kept; what follows is replaced by the job's
        // option that counts as met.
        WriteLog(lkWarning, text.section(u':', 0, 0) + ": " + QString::fromUtf8(box) + " gilt als erfüllt.");
    }
}

void TScheduler::WatchWaitingFolders() {
    std::set<std::string> folders;
    for (int i = 0; i < FStorage.JobList().Count(); ++i)
        if (const TScheduledJob& job = *FStorage.JobList().Items(i);
            job.FWaitingSince > 0 && !job.RequiredFolder.empty())
            folders.insert(job.RequiredFolder);
    // Handed over even when empty, which is the case once no waiting job needs a folder.
    FConditions.WatchFolders(folders);
}

void TScheduler::EndRunsOnBattery() {
    if (FConditions.OnMains())
        return;
    for (int i = 0; i < FStorage.JobList().Count(); ++i) {
        TScheduledJob& job = *FStorage.JobList().Items(i);
        // A run already marked ecConditionEnded is passed over, so that it is not logged and ended
        // again while it is still winding up.
        if (!job.IsRunning() || !job.OnlyOnMains || !job.EndOnBattery || job.FExitCode == ecConditionEnded)
            continue;
        WriteLog(lkWarning, JobText(job) + " wird beendet: Der Computer ist auf Akkubetrieb gewechselt.");
        job.FJobThread->EndForCondition();
    }
}

} // namespace vmc
