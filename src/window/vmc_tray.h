// The tray icon of the main window: always shown, with its menu; a click shows or hides the window, a
// double click restores it, and a minimised window goes into the tray. Where the desktop has no tray,
// the window is only minimised, so it can always be brought back.
#pragma once

#include "vmc_notices.h"
#include "vmc_traystate.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <optional>
#include <tuple>

class QAction;
class QDateTime;
class QMenu;
class QWidget;

namespace vmc {

struct TRunRecord;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    // The menu's default action is shown in bold and is what a double click runs.
    TTrayIcon(QWidget& mainForm, QMenu* menu, QAction* defaultAction);

    QSystemTrayIcon& Icon() { return tiTrayIcon; }
    static bool TrayAvailable();

    // The window and its task bar button disappear; the tray icon stays.
    void HideMainForm();
    // Back from the tray or from the task bar: visible, not minimised, in front.
    void ShowMainForm();
    // Hides a window that is shown, shows one that is hidden or minimised.
    void ToggleMainForm();
    // A notice of the desktop's notification service, else a message at the tray icon: the job and its
    // result.
    void ShowFailure(const TRunRecord& run);
    // The job succeeded again after failures since the moment given.
    void ShowRecovery(const QString& title, const QDateTime& failedSince);
    // The job has had no successful run for too long, since the moment given.
    void ShowOverdue(const QString& title, const QDateTime& since);

    // What the icon and its tool tip tell; a shown window takes the failure's mark away.
    void SetSchedulerActive(bool active);
    void SetRunning(int count);
    void MarkFailure(const TRunRecord& run);
    const TTrayState& State() const { return FState; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TrayActivated(QSystemTrayIcon::ActivationReason reason);
    // The picture is drawn anew only when what it shows has changed.
    void ShowState();

    QWidget& FMainForm;
    QAction* FDefaultAction;
    QSystemTrayIcon tiTrayIcon;
    TDesktopNotices FNotices;
    TTrayState FState;
    std::optional<std::tuple<bool, bool, bool>> FShownPicture; // active, running, failure unseen
};

} // namespace vmc
