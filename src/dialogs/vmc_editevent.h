// The schedule page "Ereignis": the jobs this one follows, each with the outcome it waits for, whether it
// starts after all of them or after any one, and whether it runs at the log-on and the unlock and when a
// network connection is made.
#pragma once

#include "vmc_jobevents.h"

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vmc {

class TEventPage : public QWidget {
    Q_OBJECT
public:
    explicit TEventPage(QWidget* parent);

    // The jobs offered as predecessors: every job of the list but the one edited (selfId; empty for a new
    // job). The list must outlive the page's use.
    void SetJobs(const TJobList* jobs, const std::string& selfId);
    void SetDefaults();
    void LoadFrom(const TScheduledJob& job);
    void StoreTo(TScheduledJob& job) const;
    const std::vector<TChainLink>& Links() const { return FLinks; }

signals:
    void Changed();

private slots:
    void btAfterAddClick();
    void btAfterRemoveClick();

private:
    void ShowLinks();

    const TJobList* FJobs = nullptr;
    std::vector<TChainLink> FLinks;

    QComboBox* cbAfterJob = nullptr;
    QComboBox* cbAfterOutcome = nullptr;
    QPushButton* btAfterAdd = nullptr;
    QListWidget* stAfterJobs = nullptr;
    QPushButton* btAfterRemove = nullptr;
    QRadioButton* rbAfterAll = nullptr;
    QRadioButton* rbAfterAny = nullptr;
    QCheckBox* cbOnLogOn = nullptr;
    QCheckBox* cbOnNetwork = nullptr;
};

} // namespace vmc
