/*
 * Ties the main window, its tray icon and the messages about single jobs together. The setters and
 * MarkFailure put a change into FState and then call ShowState, which carries it to the icon and
 * the tool tip. An event filter works the other way: showing or activating the window clears the
 * failure mark, and minimising it leads to hiding where there is a tray. ShowFailure only sends
 * the message and MarkFailure only sets the mark, so a failure that needs both takes both calls.
 */
#include "vmc_tray.h"

#include "vmc_runrecord.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <tuple>

namespace vmc {
namespace {

QString MomentText(const QDateTime& moment) {
    return moment.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

} // namespace

TTrayIcon::TTrayIcon(QWidget& mainForm, QMenu* menu, QAction* defaultAction)
    : QObject(&mainForm), FMainForm(mainForm), FDefaultAction(defaultAction), tiTrayIcon(this) {
    QFont bold = defaultAction->font();
    bold.setBold(true);
    defaultAction->setFont(bold);
    menu->setDefaultAction(defaultAction);
    // FShownPicture is still empty here, so this first call is sure to set an icon, and does so
    // before show() puts it in the tray.
    ShowState();
    tiTrayIcon.setContextMenu(menu);
    connect(&tiTrayIcon, &QSystemTrayIcon::activated, this, &TTrayIcon::TrayActivated);
    tiTrayIcon.show();
    FMainForm.installEventFilter(this);
}

bool TTrayIcon::TrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::HideMainForm() {
    if (TrayAvailable())
        FMainForm.hide();
    else
        FMainForm.showMinimized();
}

void TTrayIcon::ShowMainForm() {
    // Only the minimised bit is cleared, so a window that was maximised before comes back
    // maximised.
    FMainForm.setWindowState(FMainForm.windowState() & ~Qt::WindowMinimized);
    FMainForm.show();
    FMainForm.raise();
    FMainForm.activateWindow();
}

// Hiding inside the state change itself would leave the window manager with a minimised window it
// no longer sees, so the hiding follows once the event is handled.
bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    // WindowActivate counts besides Show because a window already visible behind others gets no
    // Show event when the user turns to it.
    if (watched == &FMainForm && FState.FailureUnseen() &&
        (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)) {
        FState.Seen();
        ShowState();
    }
    if (watched == &FMainForm && event->type() == QEvent::WindowStateChange && FMainForm.isMinimized() &&
        TrayAvailable())
        QTimer::singleShot(0, this, [this] {
            // By now the window may have been restored, and hiding it then would take it away from
            // the user.
            if (FMainForm.isMinimized())
                FMainForm.hide();
        });
    return QObject::eventFilter(watched, event);
}

// Desktops differ in what they report: most send only Trigger for a click, some a double click as
// well, which then ends with the window shown.
void TTrayIcon::TrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger)
        ToggleMainForm();
    else if (reason == QSystemTrayIcon::DoubleClick)
        FDefaultAction->trigger();
}

void TTrayIcon::ShowFailure(const TRunRecord& run) {
    const QString summary = QStringLiteral("Aufgabe „%1“ fehlgeschlagen").arg(run.FTitle);
    const QString body = QStringLiteral("Ergebnis: ") + ResultText(run);
    // The fallback holds copies of both texts, so it does not depend on this method's locals when
    // it is called.
    FNotices.Notify(summary, body, [this, summary, body] {
        tiTrayIcon.showMessage(summary, body, QSystemTrayIcon::Critical);
    });
}

void TTrayIcon::ShowRecovery(const QString& title, const QDateTime& failedSince) {
    tiTrayIcon.showMessage(QStringLiteral("Aufgabe „%1“ läuft wieder").arg(title),
                           QStringLiteral("Fehler seit ") + MomentText(failedSince),
                           QSystemTrayIcon::Information);
}

void TTrayIcon::ShowOverdue(const QString& title, const QDateTime& since) {
    tiTrayIcon.showMessage(QStringLiteral("Aufgabe „%1“ überfällig").arg(title),
                           QStringLiteral("Kein erfolgreicher Lauf, überfällig seit ") + MomentText(since),
                           QSystemTrayIcon::Warning);
}

void TTrayIcon::SetSchedulerActive(bool active) {
    FState.SetSchedulerActive(active);
    ShowState();
}

void TTrayIcon::SetRunning(int count) {
    FState.SetRunning(count);
    ShowState();
}

void TTrayIcon::MarkFailure(const TRunRecord& run) {
    FState.SetFailure(run.FTitle, run.FEndUtc);
    ShowState();
}

void TTrayIcon::ShowState() {
    // The number of jobs counts only as none or some: going from 1 to 2 keeps the icon and changes
    // just the tool tip.
    const auto picture = std::tuple(FState.SchedulerActive(), FState.Running() > 0, FState.FailureUnseen());
    if (picture != FShownPicture) {
        tiTrayIcon.setIcon(FState.Icon());
        FShownPicture = picture;
    }
    const QString tip = FState.ToolTip();
    if (tip != tiTrayIcon.toolTip())
        tiTrayIcon.setToolTip(tip);
}

void TTrayIcon::ToggleMainForm() {
    if (FMainForm.isVisible() && !FMainForm.isMinimized())
        HideMainForm();
    else
        ShowMainForm();
}

} // namespace vmc
