// The job editor's page on conditions: what must hold for a due run to start (mains power, a network, a
// folder) and how long the run waits for it before it is skipped, and whether it runs at low priority. Beside
// a condition whose service does not answer, the page says that it counts as met.
#pragma once

#include "vmc_conditionwatch.h"
#include "vmc_jobs.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vmc {

class TConditionPage : public QWidget {
    Q_OBJECT
public:
    explicit TConditionPage(QWidget* parent);

    // No conditions; a run waits up to 24 hours.
    void LoadNew();
    void LoadFrom(const TScheduledJob& job);
    void StoreTo(TScheduledJob& job) const;

private:
    QWidget* NewRow(std::initializer_list<QWidget*> widgets, int indent = 0);
    void UpdateControls();
    void btRequiredFolderClick();

    QCheckBox* cbOnlyOnMains = nullptr;
    QLabel* txMainsAnswer = nullptr;
    QCheckBox* cbEndOnBattery = nullptr;
    QCheckBox* cbOnlyOnNetwork = nullptr;
    QLabel* txNetworkAnswer = nullptr;
    QCheckBox* cbNotMetered = nullptr;
    QCheckBox* cbRequiredFolder = nullptr;
    QLineEdit* edRequiredFolder = nullptr;
    QPushButton* btRequiredFolder = nullptr;
    QSpinBox* edConditionWaitHours = nullptr;
    QCheckBox* cbLowPriority = nullptr;
    QCheckBox* cbPreventSleep = nullptr;
    TConditionWatcher FServices;
};

} // namespace vmc
