// Every dialog of the program and every page of its page controls, shown in turn with a job that fills
// them: for the checks that concern all of them alike, and for the pictures of them.
#pragma once

#include "vl_dialog.h"

#include <QString>

#include <functional>

namespace vmc::test {

// Calls visit for each page while it is on screen, with a name such as "edit_tsAusfuehrung".
void ForEachDialogPage(const std::function<void(TvmDialog* dialog, const QString& name)>& visit);

} // namespace vmc::test
