// The job editor's page on failures: which exit codes count as success, how often a failed run is
// repeated, whether a success after failures is reported, and after how long a job without a successful
// run is overdue.
#pragma once

#include "vmc_jobs.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace vmc {

class TFailurePage : public QWidget {
    Q_OBJECT
public:
    explicit TFailurePage(QWidget* parent);

    // Only 0 counts as success, no repetitions, recovery reported, no warning.
    void LoadNew();
    void LoadFrom(const TScheduledJob& job);
    void StoreTo(TScheduledJob& job) const;

private:
    QWidget* NewRow(std::initializer_list<QWidget*> widgets);

    QLineEdit* edSuccessExitCodes = nullptr;
    QSpinBox* edRetryCount = nullptr;
    QSpinBox* edRetryMinutes = nullptr;
    QCheckBox* cbNotifyRecovery = nullptr;
    QSpinBox* edOverdueHours = nullptr;
};

} // namespace vmc
