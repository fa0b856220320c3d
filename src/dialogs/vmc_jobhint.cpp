/*
 * Collects the sentences that tell why a job would not run or could not start. JobHints puts the
 * schedule's hints before the program's, and each group appends to the same list, so several
 * faults can show together.
 */
#include "vmc_jobhint.h"

#include "vmc_dlgfields.h"
#include "vmc_programpath.h"

#include <QFileInfo>

namespace vmc {

namespace {

const QString NeverRuns = QStringLiteral(" – die Aufgabe wird nie ausgeführt.");
const QString CannotStart = QStringLiteral(" – die Aufgabe kann nicht gestartet werden.");

bool HasWeekDays(TScheduleFrequency frequency) {
    return frequency == frDaily || frequency == frWeekly;
}

void AddScheduleHints(const TScheduledJob& job, QStringList& hints) {
    if (HasWeekDays(job.Frequency) && job.WeekDays.Empty())
        hints << QStringLiteral("Hinweis: Kein Wochentag gewählt") + NeverRuns;
    // Equal times give no hint: 08:00 to 08:00 passes, 18:00 to 08:00 is reported.
    if (job.Frequency == frDaily && job.StartTime > job.EndTime)
        hints << QStringLiteral("Hinweis: Die Startzeit liegt nach der Endzeit") + NeverRuns;
}

void AddProgramHints(const TScheduledJob& job, QStringList& hints) {
    const QString command = ToQString(job.Command);
    const QString directory = ToQString(job.Directory);
    // An empty command is reported as missing and not also as not found. The folder is checked
    // separately, so one job can get both a program and a folder hint.
    if (command.isEmpty())
        hints << QStringLiteral("Hinweis: Kein Programm angegeben") + CannotStart;
    else if (!ProgramFound(command, directory))
        hints << QStringLiteral("Hinweis: Das Programm wurde nicht gefunden") + CannotStart;
    if (!directory.isEmpty() && !QFileInfo(directory).isDir())
        hints << QStringLiteral("Hinweis: Der Ordner unter „Ausführen in“ existiert nicht") + CannotStart;
}

} // namespace

// Found the way a run finds it; a bare name that is found nowhere comes back without a folder.
bool ProgramFound(const QString& command, const QString& directory) {
    const std::string program = ResolveProgram(ToStdString(command), ToStdString(directory));
    // Without the test for "/", a bare name would be checked against the current folder and could
    // match an unrelated file there. isFile also turns down a folder.
    return program.find('/') != std::string::npos && QFileInfo(QString::fromStdString(program)).isFile();
}

QStringList JobHints(const TScheduledJob& job) {
    QStringList hints;
    if (job.Active)
        AddScheduleHints(job, hints);
    AddProgramHints(job, hints);
    return hints;
}

} // namespace vmc
