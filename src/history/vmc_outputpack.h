// A run's output as the history's file holds it: its serialised lines, compressed with zlib.
#pragma once

#include "vmc_runoutput.h"

#include <QByteArray>

#include <optional>

namespace vmc {

// Empty for a run without output.
QByteArray PackOutput(const TRunOutput& output);
// Nothing for bytes that are no packed output.
std::optional<TOutputText> UnpackOutput(const QByteArray& packed);

} // namespace vmc
