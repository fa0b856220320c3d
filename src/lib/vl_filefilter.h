// Reads a picker filter of the form "Name|*.a;*.b|Name|*.*" into the entries of Qt's file dialog.
#pragma once

#include <QList>
#include <QStringList>

namespace vmc {

struct TFilterEntry {
    QString Name;
    QStringList Patterns;
    // Only files that may be executed, and the folders that may be walked.
    bool ExecutablesOnly = false;

    // "Name (patterns)", as Qt's file dialog takes it.
    QString NameFilter() const;
};

// "*.*" becomes "*": on Linux a program usually has no extension and must still match "every file".
// For the same reason an entry made only of the program extensions of Windows (exe, bat, com, cmd)
// stands for the files with the execute permission, whatever their names. A trailing name without
// patterns is left out.
QList<TFilterEntry> ParseFilter(const QString& filter);

} // namespace vmc
