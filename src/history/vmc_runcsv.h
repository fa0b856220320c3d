// The run history as a CSV file for spreadsheets: UTF-8, a header row, one line per run, local times.
#pragma once

#include "vmc_runrecord.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace vmc {

// The text of the file, lines ended by CR LF; a field with a separator, a quote or a line break is quoted.
QByteArray RunsCsv(const QVector<TRunRecord>& runs);

// Writes the file as a whole or not at all; returns the reason of a failure, empty on success.
QString WriteRunsCsv(const QString& fileName, const QVector<TRunRecord>& runs);

} // namespace vmc
