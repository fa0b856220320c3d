// Turns a picker filter of the form "Name|*.a;*.b|Name|*.*" into the name filters of Qt's file dialog.
#pragma once

#include <QStringList>

namespace vmc {

// "*.*" becomes "*": on Linux a program usually has no extension and must still match "every file".
// A trailing name without patterns is left out.
QStringList FilterToNameFilters(const QString& filter);

} // namespace vmc
