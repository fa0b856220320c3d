/*
 * Keeps the jobs in one owning list, where each job carries its position and an id for lookups;
 * the storage replaces that list as a whole.
 */
#include "vmc_jobs.h"

#include "vmc_jobid.h"

#include <stdexcept>
#include <unordered_set>

namespace vmc {

TScheduledJob::TScheduledJob(TJobList* collection) : FCollection(collection), FId(NewJobId()) {}

void TScheduledJob::SetLastRun(TDateTime value) {
    FLastRun = value;
    // A value of 0 leaves FSuspended as it was, so clearing the time does not resume a job.
    if (Frequency == frOnce && value > 0 && !IsRunning())
        FSuspended = true;
}

TScheduledJob* TJobList::Add() {
    FItems.push_back(std::make_unique<TScheduledJob>(this));
    FItems.back()->FIndex = Count() - 1;
    return FItems.back().get();
}

void TJobList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw std::out_of_range("Aufgabe " + std::to_string(index) + " existiert nicht.");
    FItems.erase(FItems.begin() + index);
    // Deleting index 1 of 4 renumbers the old 2 and 3 to 1 and 2.
    for (int i = index; i < Count(); ++i)
        FItems[static_cast<size_t>(i)]->FIndex = i;
}

TScheduledJob* TJobList::FindById(std::string_view id) const {
    for (const auto& job : FItems)
        if (job->Id() == id)
            return job.get();
    return nullptr;
}

void TJobList::CompleteIds() {
    std::unordered_set<std::string_view> seen;
    for (const auto& job : FItems) {
        if (job->FId.empty() || seen.count(job->FId))
            job->FId = NewJobId();
        // The set holds views into the jobs' own strings, so an id must be replaced before it is
        // inserted, not after.
        seen.insert(job->FId);
    }
}

TJobStorage::TJobStorage() : FJobList(std::make_unique<TJobList>()) {}

void TJobStorage::ResetJobList() {
    // Destroys the old jobs too, so pointers to them dangle.
    FJobList = std::make_unique<TJobList>();
}

} // namespace vmc
