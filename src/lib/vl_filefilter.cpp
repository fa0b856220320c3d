/*
 * Splits a picker filter into name and pattern pairs, cleans the patterns and turns lists of
 * Windows program extensions into a flag for executable files. NameFilter then writes an entry
 * back in Qt's notation.
 */
#include "vl_filefilter.h"

#include <algorithm>

namespace vmc {

namespace {

QStringList PatternsOf(const QString& list) {
    QStringList patterns;
    for (const QString& raw : list.split(';', Qt::SkipEmptyParts)) {
        const QString pattern = raw.trimmed();
        if (!pattern.isEmpty())
            patterns << (pattern == "*.*" ? QStringLiteral("*") : pattern);
    }
    return patterns;
}

// Holds for an empty list too, so ParseFilter drops entries without patterns before asking.
bool AllProgramExtensions(const QStringList& patterns) {
    static const QStringList programPatterns = {"*.exe", "*.bat", "*.com", "*.cmd"};
    return std::all_of(patterns.begin(), patterns.end(), [](const QString& pattern) {
        return programPatterns.contains(pattern, Qt::CaseInsensitive);
    });
}

} // namespace

QString TFilterEntry::NameFilter() const {
    return QStringLiteral("%1 (%2)").arg(Name, Patterns.join(' '));
}

QList<TFilterEntry> ParseFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QList<TFilterEntry> entries;
    // Takes complete pairs: "A|*.a|B" gives three parts, so index 0 is read and the loop stops at
    // 2, leaving B out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        TFilterEntry entry{parts[i].trimmed(), PatternsOf(parts[i + 1])};
        if (entry.Patterns.isEmpty())
            continue;
        if (AllProgramExtensions(entry.Patterns)) {
            entry.Patterns = QStringList{"*"};
            entry.ExecutablesOnly = true;
        }
        entries << entry;
    }
    return entries;
}

} // namespace vmc
