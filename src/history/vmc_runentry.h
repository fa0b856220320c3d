// What the run history keeps of a finished run of a job, and of its status mail.
#pragma once

#include "vmc_jobs.h"
#include "vmc_mailtransport.h"
#include "vmc_runrecord.h"
#include "vmc_statusmail.h"

#include <QDateTime>

namespace vmc {

// The local wall-clock time of the program's clock as a moment in UTC.
QDateTime UtcOf(TDateTime local);
// The moment as the program's clock reads it: local wall-clock time.
TDateTime LocalOf(const QDateTime& moment);

// The run whose program has just started, at the job's last run; its row stays open until the run ends.
TRunRecord StartedRunRecordOf(const TScheduledJob& job, TRunTrigger trigger);
// The run that has just ended: it started at the job's last run and ended at end; of its output the
// number of lines and the first few, shortened, are kept.
TRunRecord RunRecordOf(const TScheduledJob& job, TRunTrigger trigger, TDateTime end,
                       const TConsoleExcerpt& output);

// The mail column's texts.
QString MailNotAskedText();
QString MailQueuedText();
QString MailNotQueuedText();
// A run interrupted by the end of the program sent no mail.
QString MailInterruptedText();
QString MailAttemptText(const TMailAttempt& attempt);

} // namespace vmc
