// Runs made up for moments a job missed while the program was not running or the computer was off or
// asleep. Many of them can come due at one start or wake-up; they start one after another, a spacing
// apart, so that the computer is not stalled just when its user sits down. Regular runs never wait for
// them.
#pragma once

#include "vmc_jobs.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vmc {

class TCatchUpPlanner {
public:
    explicit TCatchUpPlanner(const TJobStorage& settings) : FSettings(settings) {}

    // Whether a run made up may start at now: the first at once, each further one a spacing after the
    // one before. A clock set back to before the last one does not hold them up.
    bool MayStart(TDateTime now) const;
    void Started(TDateTime now);
    // The moment the next run made up may start, for the tick's timer.
    int64_t NextStartMSecs() const;

private:
    int64_t SpacingMSecs() const;

    const TJobStorage& FSettings;
    std::optional<int64_t> FLastStart;
};

// The log line before a run made up: what was missed, in the log's date and time pattern.
QString CatchUpText(const TScheduledJob& job, TDateTime missed);

} // namespace vmc
