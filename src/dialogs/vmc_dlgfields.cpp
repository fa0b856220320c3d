/*
 * Builds and reads the small input widgets of the dialogs. The New functions create a widget under
 * a parent, which owns and deletes it by Qt's rules, and set the object name. The picker functions
 * convert between TDateTime and Qt's date and time types. ExecuteConfirmed runs a dialog and
 * completes half-typed input before the caller reads the values.
 */
#include "vmc_dlgfields.h"

#include "vl_spinedit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>

namespace vmc {
namespace {

// The interface is German whatever the machine's locale says, its dates and calendars too.
QLocale InterfaceLocale() {
    return QLocale(QLocale::German, QLocale::Germany);
}

// The short date, but always with four year digits: a two-digit year could not tell the date 0
// (30.12.1899) from a date of this century.
QString ShortDateFormat() {
    QString format = InterfaceLocale().dateFormat(QLocale::ShortFormat);
    // The test is needed because "yyyy" also contains "yy" and would grow to eight letters.
    // "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

QString ToQString(const std::string& text) {
    // The length is passed along, so a text with a zero byte inside is not cut there.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string ToStdString(const QString& text) {
    return text.toStdString();
}

QDateEdit* NewDatePicker(QWidget* parent, const QString& name) {
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setLocale(InterfaceLocale());
    picker->setDisplayFormat(ShortDateFormat());
    picker->setCalendarPopup(true);
    return picker;
}

QTimeEdit* NewTimePicker(QWidget* parent, const QString& name) {
    auto* picker = new QTimeEdit(parent);
    picker->setObjectName(name);
    picker->setLocale(InterfaceLocale());
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return picker;
}

void SetPickerDate(QDateEdit* picker, TDateTime value) {
    const TDateParts d = DecodeDate(value);
    picker->setDate(QDate(d.Year, d.Month, d.Day));
}

void SetPickerTime(QTimeEdit* picker, TDateTime value) {
    const TTimeParts t = DecodeTime(value);
    // The milliseconds are handed over too, although the picker's format ends at the seconds.
    picker->setTime(QTime(t.Hour, t.Minute, t.Second, t.MSec));
}

TDateTime PickerDate(const QDateEdit* picker) {
    const QDate d = picker->date();
    return EncodeDate(d.year(), d.month(), d.day());
}

TDateTime PickerTime(const QTimeEdit* picker) {
    const QTime t = picker->time();
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

TDateTime CombineDateAndTime(TDateTime days, TDateTime time) {
    const int64_t dayMSecs = ToMSecs(DateOf(days));
    const int64_t timeMSecs = ToMSecs(TimeOf(time));
    // For day 2 at 06:00 the result is 2 + 0.25 = 2.25; for day -1 it is -1 - 0.25 = -1.25, still
    // six in the morning. Day 0 belongs to the adding side.
    return FromMSecs(dayMSecs >= 0 ? dayMSecs + timeMSecs : dayMSecs - timeMSecs);
}

QSpinBox* NewSpinEdit(QWidget* parent, const QString& name, int minimum, int maximum) {
    auto* spin = new TvmSpinEdit(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    return spin;
}

void FinishTyping(QWidget* root) {
    // findChildren searches below root at any depth but leaves out root itself. Date and time
    // edits derive from QAbstractSpinBox, so the one call covers them as well.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(root))
        spin->interpretText();
    for (auto* spin : root->findChildren<QAbstractSpinBox*>())
        spin->interpretText();
}

bool ExecuteConfirmed(QDialog* dialog) {
    if (dialog->exec() != QDialog::Accepted)
        return false;
    // Enter can accept the dialog while the focus is still in a field, whose typed text is then
    // not yet its value.
    FinishTyping(dialog);
    return true;
}

QCheckBox* NewCheckBox(QWidget* parent, const QString& name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QLineEdit* NewEdit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy, const QString& name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

void FixDialogSize(QDialog* dialog, int width, int height) {
    // Call this after the layout is filled, since the hint depends on the content. The larger
    // value counts for each direction: 545 x 451 with a hint of 600 x 400 gives 600 x 451.
    dialog->setFixedSize(QSize(width, height).expandedTo(dialog->minimumSizeHint()));
}

void SetEnabledOrUnchecked(QCheckBox* box, bool enabled) {
    box->setEnabled(enabled);
    // Enabling the box again later does not bring the tick back.
    if (!enabled)
        box->setChecked(false);
}

QPushButton* NewPickerButton(QWidget* parent, const QString& name) {
    auto* button = new QPushButton(QStringLiteral("Auswählen..."), parent);
    button->setObjectName(name);
    // Push buttons in a dialog are auto-default by themselves, and Enter in a field could then
    // open the picker instead of confirming.
    button->setAutoDefault(false);
    return button;
}

} // namespace vmc
