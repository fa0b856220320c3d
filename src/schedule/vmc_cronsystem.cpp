#include "vmc_cronsystem.h"

#include "vmc_jobfile.h"
#include "vmc_jobthread.h"
#include "vmc_paths.h"

namespace vmc {

TCronSystem::TCronSystem(QObject* parent)
    : QObject(parent), FScheduler(FStorage), FCrashMailer(FScheduler.Mailer(), FScheduler.EventLog()),
      FLiveOutput(FScheduler.Engine(), FStorage, FScheduler.EventLog()) {}

TCronSystem::~TCronSystem() {
    RequestEnd();
}

bool TCronSystem::LoadJobFile() {
    try {
        FStorage.Load();
    } catch (const EJobFileError&) {
        // the storage keeps the reason; each front end reports it in its own way
    }
    return FStorage.LoadComplete();
}

void TCronSystem::Start() {
    FScheduler.OpenHistoryAfterEarlierRuns(HistoryFilePath());
    FCrashMailer.Configure(FStorage);
    FScheduler.WriteLog(lkInfo, "Jobliste geladen - Aufgabenplaner bereit.");
    FScheduler.EnableWatchdog();
    FScheduler.Mailer().SendLeftovers(); // this copy holds the lock
    FScheduler.KeepPasswords();
}

void TCronSystem::StartForOneRun(bool record) {
    if (record)
        FScheduler.History().Open(HistoryFilePath());
    else
        FScheduler.KeepJobFile();
    FScheduler.EnableWatchdog(); // the scheduler stays off; the ticks only watch the maximum run time
}

bool TCronSystem::RunNow(const std::string& jobId) {
    TScheduledJob* job = FStorage.JobList().FindById(jobId);
    if (!job || !FScheduler.Engine().MayStart(*job))
        return false;
    FScheduler.Engine().CreateJobThread(*job);
    emit FScheduler.RefreshJobList();
    FScheduler.Engine().Run(*job, rtRunNow);
    // A run that cannot even begin (an empty command) is over now and brings no completion.
    if (!job->IsRunning())
        emit FScheduler.RefreshJobList();
    return true;
}

bool TCronSystem::Abort(const std::string& jobId) {
    TScheduledJob* job = FStorage.JobList().FindById(jobId);
    if (!job || !job->IsRunning())
        return false;
    job->FJobThread->Terminate();
    return true;
}

void TCronSystem::RequestEnd() {
    FScheduler.RequestEnd();
}

void TCronSystem::SaveJobFile() {
    FScheduler.FinishSaves();
    if (FStorage.LoadComplete())
        FStorage.Save();
}

void TCronSystem::LetMailsGo(std::chrono::seconds grace) {
    FScheduler.Mailer().Shutdown(grace);
}

} // namespace vmc
