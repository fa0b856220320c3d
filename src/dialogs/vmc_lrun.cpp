/*
 * Lets the user edit a job's last-run moment in a date and a time picker. Execute fills both from
 * the job, and the job is changed only after the dialog is confirmed. The reset button works on
 * the pickers alone, so it can still be cancelled.
 */
#include "vmc_lrun.h"

#include "vmc_dlgfields.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vmc {

TwVelmorCronLastRun::TwVelmorCronLastRun(QWidget* parent)
    : TvmDialog(parent, QStringLiteral("Bearbeiten Sie das Datum und die Uhrzeit:")) {
    setObjectName(QStringLiteral("wVelmorCronLastRun"));
    setWindowTitle(QStringLiteral("Zuletzt ausgeführt am..."));
    auto* box = new QGroupBox(QStringLiteral("Letzter Ausführungszeitpunkt der Aufgabe"), ContentArea());
    box->setObjectName(QStringLiteral("gbLastRun"));
    edDate = NewDatePicker(box, QStringLiteral("edDate"));
    edTime = NewTimePicker(box, QStringLiteral("edTime"));
    btReset = new QPushButton(QStringLiteral("Zurücksetzen"), box);
    btReset->setObjectName(QStringLiteral("btReset"));
    // Keeps Enter in a picker from triggering the reset.
    btReset->setAutoDefault(false);
    auto* grid = new QGridLayout(box);
    grid->addWidget(NewLabel(box, QStringLiteral("Datum:"), edDate), 0, 0);
    grid->addWidget(edDate, 0, 1);
    grid->addWidget(NewLabel(box, QStringLiteral("Uhrzeit:"), edTime), 1, 0);
    grid->addWidget(edTime, 1, 1);
    grid->addWidget(btReset, 0, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);
    auto* layout = new QVBoxLayout(ContentArea());
    layout->addWidget(box);
    connect(btReset, &QPushButton::clicked, this, &TwVelmorCronLastRun::btResetClick);
    FixDialogSize(this, 398, 276);
}

bool TwVelmorCronLastRun::Execute(TScheduledJob& job) {
    // The job is borrowed, not owned, and must live until Execute returns.
    FJob = &job;
    SetPickers(job.LastRun());
    if (!ExecuteConfirmed(this))
        return false;
    // The date comes from one picker and the time from the other; together they make the single
    // moment that the job stores.
    FJob->SetLastRun(CombineDateAndTime(PickerDate(edDate), PickerTime(edTime)));
    return true;
}

void TwVelmorCronLastRun::SetPickers(TDateTime value) {
    SetPickerDate(edDate, value);
    SetPickerTime(edTime, value);
}

// 0 is the value by which a job has not run yet.
void TwVelmorCronLastRun::btResetClick() {
    // The job itself keeps its last run until "Ok" writes the pickers back.
    SetPickers(0);
}

} // namespace vmc
