#include "vmc_catchup.h"

#include "vmc_datefmt.h"

#include <algorithm>

namespace vmc {

bool TCatchUpPlanner::MayStart(TDateTime now) const {
    const int64_t at = ToMSecs(now);
    return !FLastStart || at >= NextStartMSecs() || at < *FLastStart;
}

void TCatchUpPlanner::Started(TDateTime now) {
    FLastStart = ToMSecs(now);
}

int64_t TCatchUpPlanner::NextStartMSecs() const {
    return FLastStart ? *FLastStart + SpacingMSecs() : 0;
}

// A hand-edited job file may hold any number; the settings dialog offers 0 to the maximum.
int64_t TCatchUpPlanner::SpacingMSecs() const {
    return int64_t{std::clamp(FSettings.CatchUpSpacing, 0, MaxCatchUpSpacing)} * 1000;
}

QString CatchUpText(const TScheduledJob& job, TDateTime missed) {
    return "Aufgabe \"" + QString::fromStdString(job.Title) + "\" wird nachgeholt (fällig war " +
           QString::fromStdString(FormatDateTime("dd.mm.yyyy hh:nn:ss", missed)) + ").";
}

} // namespace vmc
