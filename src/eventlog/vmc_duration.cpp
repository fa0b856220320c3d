#include "vmc_duration.h"

namespace vmc {
namespace {

QString TwoDigits(int64_t value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString DurationText(int64_t ms) {
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    const int64_t seconds = ms / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(TwoDigits(seconds % 60));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(TwoDigits(seconds / 60 % 60));
}

} // namespace vmc
