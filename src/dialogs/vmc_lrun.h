// The last-run dialog: sets or resets the moment at which a job last ran.
#pragma once

#include "vl_dialog.h"
#include "vmc_jobs.h"

class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace vmc {

class TwVelmorCronLastRun : public TvmDialog {
    Q_OBJECT
public:
    explicit TwVelmorCronLastRun(QWidget* parent);

    // Shows the job's last run; on "Ok" writes it back through the job's last-run rule and returns true.
    bool Execute(TScheduledJob& job);

private slots:
    void btResetClick();

private:
    void SetPickers(TDateTime value);

    TScheduledJob* FJob = nullptr;
    QDateEdit* edDate = nullptr;
    QTimeEdit* edTime = nullptr;
    QPushButton* btReset = nullptr;
};

} // namespace vmc
