// The scheduler without a window: the same job file, log file and backup as the window, and the same
// one-copy lock, so that the two never run the same jobs at once.
#include "vmc_childprocess.h"
#include "vmc_clicommands.h"
#include "vmc_crashmail.h"
#include "vmc_endsignals.h"
#include "vmc_instance.h"
#include "vmc_jobfile.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QCoreApplication>

#include <chrono>
#include <unistd.h>

namespace vmc {
namespace {

constexpr std::chrono::seconds MailGraceAtEnd{5};

bool WantsScreenShot(const TJobStorage& storage) {
    const TJobList& jobs = storage.JobList();
    for (int i = 0; i < jobs.Count(); ++i)
        if (jobs.Items(i)->FailureMail.Enabled && jobs.Items(i)->FailureMail.AttachScreenShot)
            return true;
    return false;
}

// A job file read only in part stops the start: running its jobs would mean saving it, and that would
// lose the jobs after the fault.
bool StartScheduler(TJobStorage& storage, TScheduler& scheduler) {
    if (!storage.LoadComplete()) {
        scheduler.WriteLog(lkError, "Die Aufgabendatei „" + QString::fromStdString(storage.FileName()) +
                                        "“ konnte nur teilweise gelesen werden (" +
                                        QString::fromStdString(storage.LoadError()) +
                                        "); der Aufgabenplaner startet nicht.");
        return false;
    }
    scheduler.History().Open(HistoryFilePath());
    scheduler.WriteLog(lkInfo, "Jobliste geladen - Aufgabenplaner bereit.");
    if (WantsScreenShot(storage))
        scheduler.WriteLog(lkWarning, "Ohne Bildschirm tragen Fehler-Mails keinen Screenshot.");
    scheduler.EnableWatchdog();
    scheduler.Mailer().SendLeftovers(); // this copy holds the lock
    scheduler.KeepPasswords();
    scheduler.SetSchedulerActive(true);
    return true;
}

int SaveAtEnd(TJobStorage& storage, TScheduler& scheduler) {
    int result = ExitOk;
    scheduler.FinishSaves();
    try {
        storage.Save();
    } catch (const EJobFileError& e) {
        scheduler.WriteLog(lkError, QString::fromStdString(e.what()));
        result = ExitJobFile;
    }
    scheduler.Mailer().Shutdown(MailGraceAtEnd);
    return result;
}

} // namespace

int RunHeadless() {
    const TSingleInstance instance(InstanceName);
    if (!instance.Error().empty()) {
        PrintError(QString::fromStdString(instance.Error()));
        return ExitInstanceLock;
    }
    if (instance.AlreadyRunning()) {
        const long pid = instance.HolderPid();
        PrintError("läuft bereits" + (pid > 0 ? " als Prozess " + QString::number(pid) : QString()) +
                   " (Sperre " + QString::fromStdString(InstanceLockPath(InstanceName)) + ").");
        return ExitOk;
    }
    TChildProcess::ReapInherited();
    TEndSignals endSignals;
    TJobStorage storage;
    try {
        storage.Load();
    } catch (const EJobFileError&) {
        // the storage keeps the reason; it is logged below
    }
    TScheduler scheduler(storage);
    scheduler.EventLog().SetDebugOutput(STDOUT_FILENO);
    if (!StartScheduler(storage, scheduler))
        return ExitJobFile;
    TCrashReportMailer crashReports(scheduler.Mailer(), scheduler.EventLog());
    crashReports.Configure(storage);
    QObject::connect(&endSignals, &TEndSignals::EndRequested, [&scheduler] {
        scheduler.RequestEnd();
        QCoreApplication::exit(ExitOk);
    });
    QCoreApplication::exec();
    return SaveAtEnd(storage, scheduler);
}

} // namespace vmc
