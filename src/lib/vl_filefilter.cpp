#include "vl_filefilter.h"

namespace vmc {

namespace {

QString PatternsOf(const QString& list) {
    QStringList patterns;
    for (const QString& raw : list.split(';', Qt::SkipEmptyParts)) {
        const QString pattern = raw.trimmed();
        if (!pattern.isEmpty())
            patterns << (pattern == "*.*" ? QStringLiteral("*") : pattern);
    }
    return patterns.join(' ');
}

} // namespace

QStringList FilterToNameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = PatternsOf(parts[i + 1]);
        if (!patterns.isEmpty())
            result << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns);
    }
    return result;
}

} // namespace vmc
