// One job run now in the foreground, apart from any scheduler that runs meanwhile: the same run, log
// entries and mails as a run the scheduler starts, its output on the terminal.
#include "vmc_clicommands.h"
#include "vmc_instance.h"
#include "vmc_jobthread.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QEventLoop>

#include <chrono>
#include <optional>
#include <unistd.h>

namespace vmc {
namespace {

// The mail of the run may take as long as its transfer may.
constexpr std::chrono::minutes MailGrace{5};

// Outcomes without an exit code of their own take those a shell gives: 124 for a time-out as timeout(1)
// does, 127 for a program that cannot be started.
int ProcessExitCode(int32_t outcome) {
    switch (outcome) {
    case ecTimedOut:
    case ecTimedOutEnded:
        return 124;
    case ecLaunchFailed:
        return 127;
    case ecNotWaited:
        return 0;
    case ecAlreadyRunning:
        return 1;
    default:
        return outcome & 0xFF;
    }
}

TScheduledJob* FindJob(TJobStorage& storage, const std::string& title) {
    for (int i = 0; i < storage.JobList().Count(); ++i)
        if (storage.JobList().Items(i)->Title == title)
            return storage.JobList().Items(i);
    return nullptr;
}

int RunAndWait(TScheduler& scheduler, TScheduledJob& job) {
    QEventLoop loop; // until the run's end is handled to the last line of its output
    QObject::connect(&scheduler, &TScheduler::RunReported, &loop, &QEventLoop::quit);
    scheduler.EnableWatchdog(); // the scheduler stays off; the tick only watches the maximum run time
    scheduler.Engine().Run(job, rtRunNow);
    loop.exec();
    scheduler.FinishSaves();
    scheduler.Mailer().Shutdown(MailGrace);
    return ProcessExitCode(job.FExitCode);
}

} // namespace

int RunJob(const std::string& title, bool record) {
    // Recording writes the job file, which only the copy that holds the lock may do.
    std::optional<TSingleInstance> lock;
    if (record && !lock.emplace(InstanceName).Error().empty()) {
        PrintError(QString::fromStdString(lock->Error()));
        return ExitInstanceLock;
    }
    if (record && lock->AlreadyRunning()) {
        PrintError("--record geht nicht, solange velmorCron läuft (Prozess " +
                   QString::number(lock->HolderPid()) + "); ohne --record läuft die Aufgabe daneben.");
        return ExitJobFile;
    }
    TJobStorage storage;
    LoadJobFile(storage); // a job read before a fault runs all the same; the file is then never written
    TScheduledJob* job = FindJob(storage, title);
    if (!job) {
        PrintError("Keine Aufgabe mit dem Titel „" + QString::fromStdString(title) + "“.");
        return ExitArguments;
    }
    if (job->Command.empty()) {
        PrintError("Die Aufgabe „" + QString::fromStdString(title) + "“ hat kein Programm.");
        return ExitJobFile;
    }
    TScheduler scheduler(storage);
    scheduler.EventLog().SetDebugOutput(STDOUT_FILENO);
    if (record)
        scheduler.History().Open(HistoryFilePath());
    else
        scheduler.KeepJobFile();
    return RunAndWait(scheduler, *job);
}

} // namespace vmc
