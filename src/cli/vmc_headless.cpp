// The scheduler without a window: the same job file, log file and backup as the window, and the same
// one-copy lock, so that the two never run the same jobs at once.
#include "vmc_childprocess.h"
#include "vmc_clicommands.h"
#include "vmc_cronsystem.h"
#include "vmc_endsignals.h"
#include "vmc_instance.h"
#include "vmc_jobfile.h"

#include <QCoreApplication>

#include <unistd.h>

namespace vmc {
namespace {

bool WantsScreenShot(const TJobStorage& storage) {
    const TJobList& jobs = storage.JobList();
    for (int i = 0; i < jobs.Count(); ++i)
        if (jobs.Items(i)->FailureMail.Enabled && jobs.Items(i)->FailureMail.AttachScreenShot)
            return true;
    return false;
}

// A job file read only in part stops the start: running its jobs would mean saving it, and that would
// lose the jobs after the fault.
bool StartScheduler(TCronSystem& system) {
    const TJobStorage& storage = system.Storage();
    if (!storage.LoadComplete()) {
        system.Scheduler().WriteLog(lkError, "Die Aufgabendatei „" +
                                                 QString::fromStdString(storage.FileName()) +
                                                 "“ konnte nur teilweise gelesen werden (" +
                                                 QString::fromStdString(storage.LoadError()) +
                                                 "); der Aufgabenplaner startet nicht.");
        return false;
    }
    system.Start();
    if (WantsScreenShot(storage))
        system.Scheduler().WriteLog(lkWarning, "Ohne Bildschirm tragen Fehler-Mails keinen Screenshot.");
    system.Scheduler().SetSchedulerActive(true);
    return true;
}

int SaveAtEnd(TCronSystem& system) {
    int result = ExitOk;
    try {
        system.SaveJobFile();
    } catch (const EJobFileError& e) {
        system.Scheduler().WriteLog(lkError, QString::fromStdString(e.what()));
        result = ExitJobFile;
    }
    system.LetMailsGo();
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
    TCronSystem system;
    system.LoadJobFile(); // a fault is logged below
    system.EventLog().SetDebugOutput(STDOUT_FILENO);
    if (!StartScheduler(system))
        return ExitJobFile;
    QObject::connect(&endSignals, &TEndSignals::EndRequested, [&system] {
        system.RequestEnd();
        QCoreApplication::exit(ExitOk);
    });
    QCoreApplication::exec();
    return SaveAtEnd(system);
}

} // namespace vmc
