// A picture of the whole primary screen, taken for the failure mail before a timed-out process is ended.
// Taking it needs the graphical part of Qt, which the daemon without widgets must not load: a program with
// a screen installs the grab, and without one no picture is taken.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QObject;

namespace vmc {

// done gets an empty text once the picture is written, else the reason why none could be taken.
using TScreenShotDone = std::function<void(const QString& failure)>;
// Takes the picture into path and calls done, at once or later; never after context has gone.
using TScreenGrab = std::function<void(const std::string& path, QObject* context, TScreenShotDone done)>;

// Installed once at start, before the first run.
void SetScreenGrab(TScreenGrab grab);

// The first of shot0.png, shot1.png, ... in the data folder that does not exist; nothing is created.
std::string NewScreenShotFileName();

// Through the installed grab; without one done says so at once.
void TakeScreenShot(const std::string& path, QObject* context, TScreenShotDone done);

} // namespace vmc
