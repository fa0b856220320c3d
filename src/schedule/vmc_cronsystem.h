// The running system: the jobs, the scheduler with its event log, run history and mail, the passwords in
// the keyring and the crash reports, made, started and ended in one order. The window, the daemon and a
// run from the command line are front ends on it: each starts it its way, asks it to run or abort a job
// by the job's id, and ends it.
#pragma once

#include "vmc_crashmail.h"
#include "vmc_jobs.h"
#include "vmc_liveoutput.h"
#include "vmc_scheduler.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <string>

namespace vmc {

// Mails still on their way when a long-running copy ends get this long to go out.
inline constexpr std::chrono::seconds MailGraceAtEnd{5};

class TCronSystem : public QObject {
    Q_OBJECT
public:
    explicit TCronSystem(QObject* parent = nullptr);
    // Runs still under way are given up: their processes keep running.
    ~TCronSystem() override;

    TJobStorage& Storage() { return FStorage; }
    const TJobStorage& Storage() const { return FStorage; }
    TScheduler& Scheduler() { return FScheduler; }
    const TScheduler& Scheduler() const { return FScheduler; }
    TEventLog& EventLog() { return FScheduler.EventLog(); }

    // Reads the data folder's job file and returns whether it was read whole. A file read only in part
    // keeps the jobs read before its fault and is never written over; the storage keeps the reason.
    bool LoadJobFile();

    // The start of the copy that holds the one-copy lock: the history, with the runs an earlier copy left
    // open, the ready line, the ticks, the mails left in the outbox, the passwords into the keyring and the
    // crash reports of earlier runs.
    void Start();
    // The start of one run asked for from the command line, beside any scheduler: the ticks only watch its
    // maximum run time. With record its run goes into the history and the job file; otherwise both stay
    // as they are.
    void StartForOneRun(bool record);

    // "Jetzt ausführen": false when there is no such job or it may not start now. The job list shows the
    // run before its process starts.
    bool RunNow(const std::string& jobId);
    // "Aufgabe abbrechen": the waiting for the run ends, its process keeps running; false when the job
    // does not run.
    bool Abort(const std::string& jobId);

    // The end of the program: nothing starts any more and no completion is handled; processes stay.
    void RequestEnd();
    // Writes the job file with every change, after the saves under way; throws EJobFileError. A file read
    // only in part is left as it is.
    void SaveJobFile();
    // Mails still on their way get up to grace to go out.
    void LetMailsGo(std::chrono::seconds grace = MailGraceAtEnd);

private:
    TJobStorage FStorage;
    TScheduler FScheduler;
    TCrashReportMailer FCrashMailer;
    TLiveOutput FLiveOutput;
};

} // namespace vmc
