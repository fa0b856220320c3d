// What the tray icon tells at a glance: the program's icon, greyed while the scheduler is off, with a
// red mark after a failure until the window has been shown and a small mark while jobs run; its tool tip
// says the same in words ("velmorCron – Aufgabenplaner aktiviert · 2 Aufgaben laufen · zuletzt Fehler:
// Sicherung, 02:00").
#pragma once

#include <QDateTime>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vmc {

class TTrayState {
public:
    void SetSchedulerActive(bool active) { FActive = active; }
    void SetRunning(int count) { FRunning = count; }
    // The job's run that ended at the moment given failed; the mark stays until Seen.
    void SetFailure(const QString& title, const QDateTime& moment);
    // The window has been shown: the red mark goes, the tool tip still names the last failure.
    void Seen() { FFailureUnseen = false; }

    bool SchedulerActive() const { return FActive; }
    int Running() const { return FRunning; }
    bool FailureUnseen() const { return FFailureUnseen; }

    QPixmap Picture(int size) const;
    QIcon Icon() const;
    QString ToolTip() const;

private:
    bool FActive = false;
    int FRunning = 0;
    bool FFailureUnseen = false;
    QString FFailedTitle;
    QDateTime FFailedAt;
};

} // namespace vmc
