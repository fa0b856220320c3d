#include "vmc_cmdline.h"

#include <algorithm>

namespace vmc {

bool FindCmdLineSwitch(const QStringList& arguments, const QString& cmdSwitch) {
    return std::any_of(arguments.begin(), arguments.end(), [&](const QString& argument) {
        return argument.compare(cmdSwitch, Qt::CaseInsensitive) == 0;
    });
}

} // namespace vmc
