// One job run now in the foreground, apart from any scheduler that runs meanwhile: the same run, log
// entries and mails as a run the scheduler starts, its output on the terminal.
#include "vmc_clicommands.h"
#include "vmc_cronsystem.h"
#include "vmc_instance.h"
#include "vmc_runoutcome.h"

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
int ProcessExitCode(const TRunOutcome& outcome) {
    switch (outcome.Kind()) {
    case okTimedOut:
    case okTimedOutEnded:
        return 124;
    case okLaunchFailed:
        return 127;
    case okNotWaited:
        return 0;
    case okAlreadyRunning:
        return 1;
    default:
        return outcome.Code() & 0xFF;
    }
}

TScheduledJob* FindJob(TJobStorage& storage, const std::string& title) {
    for (int i = 0; i < storage.JobList().Count(); ++i)
        if (storage.JobList().Items(i)->Title == title)
            return storage.JobList().Items(i);
    return nullptr;
}

int RunAndWait(TCronSystem& system, TScheduledJob& job) {
    QEventLoop loop; // until the run's end is handled to the last line of its output
    QObject::connect(&system.Scheduler(), &TScheduler::RunReported, &loop, &QEventLoop::quit);
    system.RunNow(job.Id());
    loop.exec();
    system.Scheduler().FinishSaves();
    system.LetMailsGo(MailGrace);
    return ProcessExitCode(TRunOutcome::Of(job));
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
    TCronSystem system;
    TJobStorage& storage = system.Storage();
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
    system.EventLog().SetDebugOutput(STDOUT_FILENO);
    system.StartForOneRun(record);
    return RunAndWait(system, *job);
}

} // namespace vmc
