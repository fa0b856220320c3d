// The schedule pages of the job editor: one page per schedule frequency, the shown page being the
// job's frequency.
#pragma once

#include "vmc_jobs.h"

#include <QTabWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace vmc {

class TEventPage;

// Seven boxes "Mo" to "So" standing for the members of a TWeekDays set.
class TWeekDayBoxes {
public:
    // The boxes are named prefix + "Monday" ... prefix + "Sunday".
    TWeekDayBoxes(QWidget* parent, const QString& prefix);
    void Set(TWeekDays days);
    TWeekDays Get() const;
    QWidget* Row() const { return FRow; }

private:
    QWidget* FRow;
    std::array<QCheckBox*, 7> FBoxes{};
};

class TFrequencyPages : public QTabWidget {
    Q_OBJECT
public:
    explicit TFrequencyPages(QWidget* parent);

    // The state every opening starts from: once at `now`, daily and weekly on working days,
    // monthly on the first day, each at 08:00.
    void SetDefaults(TDateTime now);
    // The jobs the page "Ereignis" offers as predecessors; selfId is the edited job's id, empty for a new
    // job.
    void SetJobs(const TJobList* jobs, const std::string& selfId);
    const TEventPage& EventPage() const { return *FEventPage; }
    // Shows the page of the job's frequency and fills only that page from the job.
    void LoadFrom(const TScheduledJob& job);
    // Writes the frequency of the shown page and the fields that page stands for; the job's other
    // schedule fields keep their values.
    void StoreTo(TScheduledJob& job);
    // The monthly day group: the controls of the chosen radio button are enabled, the others not.
    void UpdateMonthlyDay();

signals:
    // Any schedule control changed its value.
    void Changed();

private slots:
    void rbMonthlyFixClick();
    void rbMonthlyNotFixClick();

private:
    QWidget* CreateOncePage();
    QWidget* CreateDailyPage();
    QWidget* CreateWeeklyPage();
    QWidget* CreateMonthlyPage();
    QWidget* CreateStartupPage();
    void WatchForChanges();
    void LoadMonthly(const TScheduledJob& job);
    void StoreMonthly(TScheduledJob& job);

    QDateEdit* edOnceDate = nullptr;
    QTimeEdit* edOnceTime = nullptr;

    std::unique_ptr<TWeekDayBoxes> FDailyDays;
    QTimeEdit* edDailyStartTime = nullptr;
    QTimeEdit* edDailyEndTime = nullptr;
    QSpinBox* edDailyInterval = nullptr;
    QCheckBox* cbDailyRetrieveMissed = nullptr;

    std::unique_ptr<TWeekDayBoxes> FWeeklyDays;
    QTimeEdit* edWeeklyTime = nullptr;
    QSpinBox* edWeeklyInterval = nullptr;
    QCheckBox* cbWeeklyRetrieveMissed = nullptr;

    QRadioButton* rbMonthlyFix = nullptr;
    QRadioButton* rbMonthlyNotFix = nullptr;
    QSpinBox* edMonthlyDay = nullptr;
    std::array<QLabel*, 2> FMonthlyDayLabels{};
    QComboBox* cbMonthlyWeekDayNum = nullptr;
    QComboBox* cbMonthlyWeekDay = nullptr;
    std::array<QLabel*, 2> FMonthlyWeekDayLabels{};
    QTimeEdit* edMonthlyTime = nullptr;
    QSpinBox* edMonthlyInterval = nullptr;

    QSpinBox* edStartup = nullptr;

    TEventPage* FEventPage = nullptr;
};

} // namespace vmc
