#include "vmc_systemdretry.h"

#include "vmc_exitcodes.h"
#include "vmc_retryplan.h"

#include <algorithm>

namespace vmc {
namespace {

std::string SuccessCodesText(const TScheduledJob& job) {
    const auto codes = ParseExitCodes(ExitCodesText(job));
    std::string text;
    for (const int32_t code : codes.value_or(std::vector<int32_t>{0}))
        if (code != 0)
            text += (text.empty() ? "" : " ") + std::to_string(code);
    // Unreadable codes were replaced by {0} above, which leaves the text empty, so codes holds a
    // value wherever it is dereferenced below.
    if (text.empty())
        return {};
    std::string lines = "SuccessExitStatus=" + text + "\n";
    if (std::find(codes->begin(), codes->end(), 0) == codes->end())
        lines += "# Exitcode 0 gilt in velmorCron nicht als Erfolg, für systemd immer\n";
    return lines;
}

// With 3 retries and a first wait of 5 minutes, the interval is (3 + 1) * 5 = 20 minutes and the
// burst 4.
std::string RestartText(const TScheduledJob& job) {
    const int32_t count = std::clamp(job.RetryCount, 0, MaxRetryCount);
    if (count == 0)
        return {};
    const int32_t minutes = RetryWaitMinutes(job, 1);
    std::string text = "Restart=on-failure\nRestartSec=" + std::to_string(minutes) + "min\n";
    if (count > 1)
        text += "# velmorCron verdoppelt jeden weiteren Abstand; systemd wiederholt im gleichen Abstand\n";
    // The first start and the restarts fit into the interval; one restart more would not.
    text += "\n[Unit]\nStartLimitIntervalSec=" + std::to_string((count + 1) * minutes) +
            "min\nStartLimitBurst=" + std::to_string(count + 1) + "\n";
    return text;
}

} // namespace

std::string FailureHandlingText(const TScheduledJob& job) {
    // The success codes have to come first: RestartText opens a [Unit] section, and
    // SuccessExitStatus= belongs to [Service].
    std::string text = SuccessCodesText(job) + RestartText(job);
    if (const std::string unexported = UnexportedText(job); !unexported.empty())
        text += "# Nicht übertragbar: " + unexported + "\n";
    return text;
}

// A unit has no inhibitor of its own; wrapping the program in systemd-inhibit would make another process
// the one systemd watches, ends on time and reads the exit status of, so the wish is only reported.
std::string UnexportedText(const TScheduledJob& job) {
    std::string text;
    if (job.OverdueHours > 0)
        text = "Warnung nach " + std::to_string(job.OverdueHours) +
               " Stunden ohne erfolgreichen Lauf (systemd kennt sie nicht)";
    if (job.PreventSleep)
        text += (text.empty() ? "" : "; ") +
                std::string(
                    "Ruhezustand verhindern, solange die Aufgabe läuft (systemd kennt das je Dienst nicht)");
    return text;
}

} // namespace vmc
