// Start at log-in the way every desktop does it: an entry named after the program's desktop id in the
// user's autostart folder, $XDG_CONFIG_HOME/autostart, which the desktops read at log-in.
#pragma once

#include <QString>

namespace vmc {

struct TAutostart {
    bool StartAtLogin = false;
    bool SchedulerOn = false; // the entry starts the program with /A

    bool operator==(const TAutostart&) const = default;
};

// $XDG_CONFIG_HOME/autostart/<desktop id>.desktop.
QString AutostartFilePath();

// What the entry says, also after an edit elsewhere: off when there is none, or when it is hidden
// (Hidden=true) or switched off the way GNOME does it (X-GNOME-Autostart-enabled=false).
TAutostart ReadAutostart();

// Writes the entry for the running program file, or removes it. Empty when done, otherwise why not, in
// words for the user.
QString WriteAutostart(const TAutostart& wanted);

} // namespace vmc
