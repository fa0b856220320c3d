// The program's command line.
#pragma once

#include <QString>
#include <QStringList>

namespace vmc {

// True when any argument equals the switch as a whole, without regard to case ("/a" counts for "/A").
bool FindCmdLineSwitch(const QStringList& arguments, const QString& cmdSwitch);

} // namespace vmc
