#include "vmc_editplan.h"

#include "vmc_dlgfields.h"
#include "vmc_editevent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <algorithm>

namespace vmc {
namespace {

// A time of day is a fraction of a day: 8.0 / 24.0 is about 0.333.
constexpr TDateTime EightOClock = 8.0 / 24.0;
constexpr TWeekDays WorkingDays{wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday};

// A row "label  control  unit" of a schedule page; returns the two labels.
std::array<QLabel*, 2> AddUnitRow(QGridLayout* grid, int row, const QString& label, QWidget* control,
                                  const QString& unit) {
    // Works only with a grid already installed on its page, as NewPageGrid does; a free grid has
    // no parent widget.
    QWidget* page = grid->parentWidget();
    std::array<QLabel*, 2> labels{NewLabel(page, label, control), NewLabel(page, unit)};
    grid->addWidget(labels[0], row, 0);
    grid->addWidget(control, row, 1);
    grid->addWidget(labels[1], row, 2);
    return labels;
}

QGridLayout* NewPageGrid(QWidget* page) {
    auto* grid = new QGridLayout(page);
    // The column after label, control and unit takes the spare width, so the three stay close
    // together.
    grid->setColumnStretch(3, 1);
    return grid;
}

// Call this after the last row has been added: the row below it gets the spare height. The monthly
// page fills rows 0 to 5, so its rowCount is 6 and the empty row 6 stretches.
void FinishPageGrid(QGridLayout* grid) {
    grid->setRowStretch(grid->rowCount(), 1);
}

QComboBox* NewChoice(QWidget* parent, const QString& name, const QStringList& items) {
    auto* choice = new QComboBox(parent);
    choice->setObjectName(name);
    choice->addItems(items);
    return choice;
}

} // namespace

// Box i stands for the weekday with the value i, because Set and Get cast the index to TWeekDay.
// Both tables must therefore keep the order of that enum, and FBoxes must not have more entries
// than they do. The row widget belongs to the parent.
TWeekDayBoxes::TWeekDayBoxes(QWidget* parent, const QString& prefix) : FRow(new QWidget(parent)) {
    static const char* const Names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    static const char* const Captions[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    auto* row = new QHBoxLayout(FRow);
    row->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < FBoxes.size(); ++i) {
        FBoxes[i] = NewCheckBox(FRow, prefix + QLatin1String(Names[i]), QLatin1String(Captions[i]));
        row->addWidget(FBoxes[i]);
    }
    row->addStretch();
}

void TWeekDayBoxes::Set(TWeekDays days) {
    for (size_t i = 0; i < FBoxes.size(); ++i)
        FBoxes[i]->setChecked(days.Contains(static_cast<TWeekDay>(i)));
}

// With no box checked the result is an empty set; nothing here insists on at least one day.
TWeekDays TWeekDayBoxes::Get() const {
    TWeekDays days;
    for (size_t i = 0; i < FBoxes.size(); ++i)
        if (FBoxes[i]->isChecked())
            days.Include(static_cast<TWeekDay>(i));
    return days;
}

TFrequencyPages::TFrequencyPages(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("pcFrequency"));
    setDocumentMode(true);
    addTab(CreateOncePage(), QStringLiteral("&einmalig"));
    addTab(CreateDailyPage(), QStringLiteral("&täglich"));
    addTab(CreateWeeklyPage(), QStringLiteral("&wöchentlich"));
    addTab(CreateMonthlyPage(), QStringLiteral("&monatlich"));
    addTab(CreateStartupPage(), QStringLiteral("&Start"));
    FEventPage = new TEventPage(this);
    addTab(FEventPage, QStringLiteral("&Ereignis"));
    connect(FEventPage, &TEventPage::Changed, this, &TFrequencyPages::Changed);
    setCurrentIndex(frOnce);
    WatchForChanges();
}

QWidget* TFrequencyPages::CreateOncePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsOnce"));
    auto* grid = NewPageGrid(page);
    edOnceDate = NewDatePicker(page, QStringLiteral("edOnceDate"));
    edOnceTime = NewTimePicker(page, QStringLiteral("edOnceTime"));
    grid->addWidget(NewLabel(page, QStringLiteral("Datum"), edOnceDate), 0, 0);
    grid->addWidget(edOnceDate, 0, 1);
    grid->addWidget(NewLabel(page, QStringLiteral("Uhrzeit"), edOnceTime), 1, 0);
    grid->addWidget(edOnceTime, 1, 1);
    FinishPageGrid(grid);
    return page;
}

QWidget* TFrequencyPages::CreateDailyPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsDaily"));
    auto* grid = NewPageGrid(page);
    // The helper object is owned here, while its row of boxes is a child of the page and goes with
    // it.
    FDailyDays = std::make_unique<TWeekDayBoxes>(page, QStringLiteral("cbDaily"));
    grid->addWidget(NewLabel(page, QStringLiteral("Wochentage")), 0, 0);
    grid->addWidget(FDailyDays->Row(), 0, 1, 1, 3);
    edDailyStartTime = NewTimePicker(page, QStringLiteral("edDailyStartTime"));
    edDailyEndTime = NewTimePicker(page, QStringLiteral("edDailyEndTime"));
    // 1440 minutes are one full day, the longest step between two runs on this page.
    edDailyInterval = NewSpinEdit(page, QStringLiteral("edDailyInterval"), 1, 1440);
    AddUnitRow(grid, 1, QStringLiteral("In der Zeit zwischen"), edDailyStartTime, QStringLiteral("Uhr"));
    AddUnitRow(grid, 2, QStringLiteral("und"), edDailyEndTime, QStringLiteral("Uhr"));
    AddUnitRow(grid, 3, QStringLiteral("alle"), edDailyInterval, QStringLiteral("Minuten"));
    cbDailyRetrieveMissed = NewCheckBox(page, QStringLiteral("cbDailyRetrieveMissed"),
                                        QStringLiteral("Verpasste Ausführung nachholen"));
    grid->addWidget(cbDailyRetrieveMissed, 4, 0, 1, 4);
    FinishPageGrid(grid);
    return page;
}

QWidget* TFrequencyPages::CreateWeeklyPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsWeekly"));
    auto* grid = NewPageGrid(page);
    FWeeklyDays = std::make_unique<TWeekDayBoxes>(page, QStringLiteral("cbWeekly"));
    grid->addWidget(NewLabel(page, QStringLiteral("Wochentage")), 0, 0);
    grid->addWidget(FWeeklyDays->Row(), 0, 1, 1, 3);
    edWeeklyTime = NewTimePicker(page, QStringLiteral("edWeeklyTime"));
    edWeeklyInterval = NewSpinEdit(page, QStringLiteral("edWeeklyInterval"), 1, 52);
    AddUnitRow(grid, 1, QStringLiteral("Um"), edWeeklyTime, QStringLiteral("Uhr"));
    AddUnitRow(grid, 2, QStringLiteral("Alle"), edWeeklyInterval, QStringLiteral("Wochen"));
    cbWeeklyRetrieveMissed = NewCheckBox(page, QStringLiteral("cbWeeklyRetrieveMissed"),
                                         QStringLiteral("Verpasste Ausführung nachholen"));
    grid->addWidget(cbWeeklyRetrieveMissed, 3, 0, 1, 4);
    FinishPageGrid(grid);
    return page;
}

QWidget* TFrequencyPages::CreateMonthlyPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsMonthly"));
    auto* grid = NewPageGrid(page);

    // Radio buttons with the same parent exclude each other, so both must be direct children of
    // the page.
    rbMonthlyFix = new QRadioButton(QStringLiteral("An einem festen Tag"), page);
    rbMonthlyFix->setObjectName(QStringLiteral("rbMonthlyFix"));
    grid->addWidget(rbMonthlyFix, 0, 0, 1, 4);
    edMonthlyDay = NewSpinEdit(page, QStringLiteral("edMonthlyDay"));
    FMonthlyDayLabels =
        AddUnitRow(grid, 1, QStringLiteral("Am"), edMonthlyDay, QStringLiteral("-ten Tag des Monats"));

    rbMonthlyNotFix = new QRadioButton(QStringLiteral("An einem bestimmten Wochentag"), page);
    rbMonthlyNotFix->setObjectName(QStringLiteral("rbMonthlyNotFix"));
    grid->addWidget(rbMonthlyNotFix, 2, 0, 1, 4);
    // The position in this list is stored: entry n becomes Day = -(n + 1), so "ersten" is -1 and
    // "letzten" is -5. Reordering the entries would change the meaning of saved jobs.
    cbMonthlyWeekDayNum =
        NewChoice(page, QStringLiteral("cbMonthlyWeekDayNum"),
                  {QStringLiteral("ersten"), QStringLiteral("zweiten"), QStringLiteral("dritten"),
                   QStringLiteral("vierten"), QStringLiteral("letzten")});
    // The index is cast to TWeekDay when stored, so the entries follow the order of that enum.
    cbMonthlyWeekDay =
        NewChoice(page, QStringLiteral("cbMonthlyWeekDay"),
                  {QStringLiteral("Montag"), QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                   QStringLiteral("Donnerstag"), QStringLiteral("Freitag"), QStringLiteral("Samstag"),
                   QStringLiteral("Sonntag")});
    // AddUnitRow places a single control per row, so the two choices are wrapped in one widget.
    auto* weekDay = new QWidget(page);
    auto* weekDayRow = new QHBoxLayout(weekDay);
    weekDayRow->setContentsMargins(0, 0, 0, 0);
    weekDayRow->addWidget(cbMonthlyWeekDayNum);
    weekDayRow->addWidget(cbMonthlyWeekDay);
    FMonthlyWeekDayLabels = AddUnitRow(grid, 3, QStringLiteral("Am"), weekDay, QStringLiteral("des Monats"));
    // Points the label at the first choice, as the wrapper itself takes no input.
    FMonthlyWeekDayLabels[0]->setBuddy(cbMonthlyWeekDayNum);

    edMonthlyTime = NewTimePicker(page, QStringLiteral("edMonthlyTime"));
    edMonthlyInterval = NewSpinEdit(page, QStringLiteral("edMonthlyInterval"), 1, 12);
    AddUnitRow(grid, 4, QStringLiteral("Um"), edMonthlyTime, QStringLiteral("Uhr"));
    AddUnitRow(grid, 5, QStringLiteral("Alle"), edMonthlyInterval, QStringLiteral("Monate"));
    FinishPageGrid(grid);

    // AddUnitRow gives its labels no object names. These four get theirs here; they are also the
    // ones that UpdateMonthlyDay enables and disables.
    FMonthlyDayLabels[0]->setObjectName(QStringLiteral("txMonthlyDayAm"));
    FMonthlyDayLabels[1]->setObjectName(QStringLiteral("txMonthlyDayTen"));
    FMonthlyWeekDayLabels[0]->setObjectName(QStringLiteral("txMonthlyWeekDayAm"));
    FMonthlyWeekDayLabels[1]->setObjectName(QStringLiteral("txMonthlyWeekDayOf"));
    // toggled also comes when the program sets a button, so loading a job updates the dependent
    // controls too. A switch between the two buttons runs both slots, which is harmless because
    // each works out the full state anew.
    connect(rbMonthlyFix, &QRadioButton::toggled, this, &TFrequencyPages::rbMonthlyFixClick);
    connect(rbMonthlyNotFix, &QRadioButton::toggled, this, &TFrequencyPages::rbMonthlyNotFixClick);
    return page;
}

QWidget* TFrequencyPages::CreateStartupPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsStartup"));
    auto* grid = NewPageGrid(page);
    edStartup = NewSpinEdit(page, QStringLiteral("edStartup"));
    grid->addWidget(NewLabel(page,
                             QStringLiteral("Nach dem Programmstart ausführen mit einer Wartezeit von:"),
                             edStartup),
                    0, 0, 1, 4);
    grid->addWidget(edStartup, 1, 0);
    grid->addWidget(NewLabel(page, QStringLiteral("Minuten")), 1, 1);
    FinishPageGrid(grid);
    return page;
}

// Searches all levels below the tabs, so a control added to a page later is connected without
// further code if it is of one of these types. Date and time pickers are both found as
// QDateTimeEdit, check boxes and radio buttons as QAbstractButton. Loading a job can emit Changed
// several times, once for each value that really changes.
void TFrequencyPages::WatchForChanges() {
    connect(this, &QTabWidget::currentChanged, this, &TFrequencyPages::Changed);
    for (auto* edit : findChildren<QDateTimeEdit*>())
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, &TFrequencyPages::Changed);
    for (auto* spin : findChildren<QSpinBox*>())
        connect(spin, &QSpinBox::valueChanged, this, &TFrequencyPages::Changed);
    for (auto* button : findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::toggled, this, &TFrequencyPages::Changed);
    for (auto* choice : findChildren<QComboBox*>())
        connect(choice, &QComboBox::currentIndexChanged, this, &TFrequencyPages::Changed);
}

void TFrequencyPages::SetDefaults(TDateTime now) {
    SetPickerDate(edOnceDate, now);
    SetPickerTime(edOnceTime, now);
    FDailyDays->Set(WorkingDays);
    FWeeklyDays->Set(WorkingDays);
    SetPickerTime(edDailyStartTime, EightOClock);
    SetPickerTime(edDailyEndTime, 18.0 / 24.0);
    edDailyInterval->setValue(60);
    SetPickerTime(edWeeklyTime, EightOClock);
    edWeeklyInterval->setValue(1);
    rbMonthlyFix->setChecked(true);
    edMonthlyDay->setValue(1);
    cbMonthlyWeekDayNum->setCurrentIndex(0);
    cbMonthlyWeekDay->setCurrentIndex(wdMonday);
    SetPickerTime(edMonthlyTime, EightOClock);
    edMonthlyInterval->setValue(1);
    FEventPage->SetDefaults();
}

void TFrequencyPages::SetJobs(const TJobList* jobs, const std::string& selfId) {
    FEventPage->SetJobs(jobs, selfId);
}

void TFrequencyPages::LoadFrom(const TScheduledJob& job) {
    setCurrentIndex(job.Frequency);
    switch (job.Frequency) {
    case frOnce:
        SetPickerDate(edOnceDate, job.DateTime);
        SetPickerTime(edOnceTime, job.DateTime);
        break;
    case frDaily:
        FDailyDays->Set(job.WeekDays);
        SetPickerTime(edDailyStartTime, job.StartTime);
        SetPickerTime(edDailyEndTime, job.EndTime);
        edDailyInterval->setValue(job.Interval);
        cbDailyRetrieveMissed->setChecked(job.RetrieveMissedRun);
        break;
    case frWeekly:
        FWeeklyDays->Set(job.WeekDays);
        SetPickerTime(edWeeklyTime, job.DateTime);
        edWeeklyInterval->setValue(job.Interval);
        cbWeeklyRetrieveMissed->setChecked(job.RetrieveMissedRun);
        break;
    case frMonthly:
        LoadMonthly(job);
        break;
    case frStartUp:
        edStartup->setValue(job.StartupWaitMinutes);
        break;
    case frEvent:
        FEventPage->LoadFrom(job);
        break;
    }
}

void TFrequencyPages::LoadMonthly(const TScheduledJob& job) {
    // The sign of Day selects the alternative: negative means a weekday counted within the month,
    // anything else a fixed day. Zero therefore goes to the fixed day.
    if (job.Day < 0) {
        // A damaged file may hold values no choice stands for; they show as the nearest choice instead
        // of as no choice, which would be stored as a different day.
        rbMonthlyNotFix->setChecked(true);
        // Day -1 gives index 0 and -5 gives 4; -9 would give 8 and is held at 4, "letzten". The
        // negation is done in 64 bits because the smallest 32-bit value has no positive
        // counterpart in 32 bits.
        cbMonthlyWeekDayNum->setCurrentIndex(static_cast<int>(std::min<int64_t>(-int64_t{job.Day} - 1, 4)));
        // Values past Sunday show as Sunday.
        cbMonthlyWeekDay->setCurrentIndex(std::min<int>(job.WeekDay, wdSunday));
    } else {
        rbMonthlyFix->setChecked(true);
        edMonthlyDay->setValue(job.Day);
    }
    SetPickerTime(edMonthlyTime, job.DateTime);
    edMonthlyInterval->setValue(job.Interval);
}

void TFrequencyPages::StoreTo(TScheduledJob& job) {
    switch (currentIndex()) {
    case frOnce:
        job.Frequency = frOnce;
        job.DateTime = CombineDateAndTime(PickerDate(edOnceDate), PickerTime(edOnceTime));
        break;
    case frDaily:
        job.Frequency = frDaily;
        job.WeekDays = FDailyDays->Get();
        job.StartTime = PickerTime(edDailyStartTime);
        job.EndTime = PickerTime(edDailyEndTime);
        job.Interval = static_cast<uint16_t>(edDailyInterval->value());
        job.RetrieveMissedRun = cbDailyRetrieveMissed->isChecked();
        break;
    case frWeekly:
        job.Frequency = frWeekly;
        job.WeekDays = FWeeklyDays->Get();
        job.DateTime = PickerTime(edWeeklyTime);
        job.Interval = static_cast<uint16_t>(edWeeklyInterval->value());
        job.RetrieveMissedRun = cbWeeklyRetrieveMissed->isChecked();
        break;
    case frMonthly:
        StoreMonthly(job);
        break;
    case frStartUp:
        job.Frequency = frStartUp;
        job.StartupWaitMinutes = edStartup->value();
        break;
    case frEvent:
        job.Frequency = frEvent;
        FEventPage->StoreTo(job);
        break;
    }
}

void TFrequencyPages::StoreMonthly(TScheduledJob& job) {
    job.Frequency = frMonthly;
    // If neither button is checked, Day and WeekDay stay as they were.
    if (rbMonthlyFix->isChecked()) {
        job.Day = edMonthlyDay->value();
    } else if (rbMonthlyNotFix->isChecked()) {
        // The reverse of LoadMonthly: "zweiten" has index 1 and is stored as -2, "letzten" has
        // index 4 and is stored as -5. The added 1 keeps the first entry from becoming 0, which
        // would be read as a fixed day.
        job.Day = -(cbMonthlyWeekDayNum->currentIndex() + 1);
        job.WeekDay = static_cast<TWeekDay>(cbMonthlyWeekDay->currentIndex());
    }
    job.DateTime = PickerTime(edMonthlyTime);
    job.Interval = static_cast<uint16_t>(edMonthlyInterval->value());
}

// Each alternative follows its own button rather than the opposite of the other one, so with
// neither checked both are disabled. Time and interval apply to both alternatives and are not
// touched.
void TFrequencyPages::UpdateMonthlyDay() {
    const bool fix = rbMonthlyFix->isChecked();
    edMonthlyDay->setEnabled(fix);
    for (QLabel* label : FMonthlyDayLabels)
        label->setEnabled(fix);
    const bool notFix = rbMonthlyNotFix->isChecked();
    cbMonthlyWeekDayNum->setEnabled(notFix);
    cbMonthlyWeekDay->setEnabled(notFix);
    for (QLabel* label : FMonthlyWeekDayLabels)
        label->setEnabled(notFix);
}

void TFrequencyPages::rbMonthlyFixClick() {
    UpdateMonthlyDay();
}

void TFrequencyPages::rbMonthlyNotFixClick() {
    UpdateMonthlyDay();
}

} // namespace vmc
