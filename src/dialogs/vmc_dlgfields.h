// Pieces the program's dialogs share: text conversion between the job model and Qt, date and time
// pickers holding TDateTime values, integer spin boxes, and check boxes, edits and labels with the
// object names other code looks them up by.
#pragma once

#include "vmc_datetime.h"

#include <QString>

#include <climits>
#include <string>

class QCheckBox;
class QDialog;
class QDateEdit;
class QLabel;
class QPushButton;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class QWidget;

namespace vmc {

// The job model keeps its texts in UTF-8.
QString ToQString(const std::string& text);
std::string ToStdString(const QString& text);

// Date picker in the short date format with a drop-down calendar; time picker with seconds.
QDateEdit* NewDatePicker(QWidget* parent, const QString& name);
QTimeEdit* NewTimePicker(QWidget* parent, const QString& name);
// The date picker shows the date of value, the time picker its time of day.
void SetPickerDate(QDateEdit* picker, TDateTime value);
void SetPickerTime(QTimeEdit* picker, TDateTime value);
// Whole days of the date picker, and the time-of-day fraction of the time picker.
TDateTime PickerDate(const QDateEdit* picker);
TDateTime PickerTime(const QTimeEdit* picker);
// The moment of the day `days` at the time of day `time`. Before 1899-12-30 the whole-day part counts
// backwards while the fraction is still the time of day, so there the fraction is subtracted.
TDateTime CombineDateAndTime(TDateTime days, TDateTime time);

// A number may be typed whole also beyond the bounds and is pulled to the nearer bound when the box is
// left; a text that is not an integer reads as the lower bound, or as 0 for a box without bounds.
QSpinBox* NewSpinEdit(QWidget* parent, const QString& name, int minimum = INT_MIN, int maximum = INT_MAX);
// Text still being typed into the spin boxes and pickers of root (root included) becomes their value,
// as when the user leaves them.
void FinishTyping(QWidget* root);
// Shows the dialog modally; true when it closed with the OK result, its typing finished.
bool ExecuteConfirmed(QDialog* dialog);

QCheckBox* NewCheckBox(QWidget* parent, const QString& name, const QString& caption);
QLineEdit* NewEdit(QWidget* parent, const QString& name);
QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr, const QString& name = {});
// "Auswählen..." beside a field, which opens a picker.
QPushButton* NewPickerButton(QWidget* parent, const QString& name);

// A dialog that cannot be resized, with the given client size at 96 dpi or larger where its content
// needs more room.
void FixDialogSize(QDialog* dialog, int width, int height);

// Sets the box and disables it, unchecked, when it may not be used.
void SetEnabledOrUnchecked(QCheckBox* box, bool enabled);

} // namespace vmc
