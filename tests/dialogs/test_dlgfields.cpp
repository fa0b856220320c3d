// The pickers and spin boxes all dialogs use, and the conversion of their values to TDateTime.
#include "case_name.h"
#include "dialog_driver.h"
#include "vmc_dlgfields.h"

#include <QDateEdit>
#include <QTimeEdit>

using namespace vmc;
using namespace vmc::test;

namespace {

// A value counts days from 30.12.1899 and holds the time of day in its fraction, which runs
// forward even below zero: -1.25 is day -1, 29.12.1899, at 06:00. Reading the pickers back must
// give -1.25 again, where plainly adding 0.25 to -1 would give -0.75.
TEST(DlgFields, PickersShowAndGiveTheDateAndTimeOfAValue) {
    const struct : TNamedCase {
        TDateTime Value;
        QDate Date;
        QTime Time;
    } cases[] = {
        {"DayZero", 0, QDate(1899, 12, 30), QTime(0, 0)},
        {"WithMilliseconds", EncodeDateTime(2007, 3, 5, 14, 30, 15, 250), QDate(2007, 3, 5),
         QTime(14, 30, 15, 250)},
        {"LeapDayLastMoment", EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), QDate(2024, 2, 29),
         QTime(23, 59, 59, 999)},
        {"BeforeDayZero", -1.25, QDate(1899, 12, 29), QTime(6, 0)},
        {"TimeOnly", EncodeTime(8, 0, 0), QDate(1899, 12, 30), QTime(8, 0)},
    };
    QWidget parent;
    QDateEdit* date = NewDatePicker(&parent, "edDate");
    QTimeEdit* time = NewTimePicker(&parent, "edTime");
    EXPECT_TRUE(date->calendarPopup());
    // Both pickers serve all cases in turn, so each setter must also replace what the case before
    // left, milliseconds included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetPickerDate(date, c.Value);
        SetPickerTime(time, c.Value);
        EXPECT_EQ(date->date(), c.Date);
        EXPECT_EQ(time->time(), c.Time);
        // The pickers hold whole milliseconds, so the value is rounded to them before the two are
        // compared.
        EXPECT_EQ(CombineDateAndTime(PickerDate(date), PickerTime(time)), RoundToMSec(c.Value));
    }
}

// The text leaves out the milliseconds: 14:30:15.250 reads 14:30:15.
TEST(DlgFields, PickersShowGermanTextsWithFourYearDigits) {
    QWidget parent;
    QDateEdit* date = NewDatePicker(&parent, "edDate");
    QTimeEdit* time = NewTimePicker(&parent, "edTime");
    const struct : TNamedCase {
        TDateTime Value;
        const char* Date;
        const char* Time;
    } cases[] = {{"DayZero", 0, "30.12.1899", "00:00:00"},
                 {"AnyMoment", EncodeDateTime(2007, 3, 5, 14, 30, 15, 250), "05.03.2007", "14:30:15"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetPickerDate(date, c.Value);
        SetPickerTime(time, c.Value);
        EXPECT_EQ(date->text(), c.Date);
        EXPECT_EQ(time->text(), c.Time);
    }
}

// Text that is no number counts as 0, which is then pulled into the bounds: an empty text gives 1
// between 1 and 1440, but 0 where the bounds span every int. Digits too long for an int must end
// at the maximum, not wrap round.
TEST(DlgFields, SpinBoxesPullValuesIntoTheirBoundsAndReadOtherTextAsTheLowerBound) {
    const struct : TNamedCase {
        int Minimum;
        int Maximum;
        int Set;
        const char* Typed; // nullptr: nothing typed
        int Value;
    } cases[] = {
        {"BelowTheMinimum", 1, 1440, 0, nullptr, 1},
        {"AboveTheMaximum", 1, 1440, 5000, nullptr, 1440},
        {"EmptyText", 1, 1440, 60, "", 1},
        {"SignAlone", 1, 52, 7, "+", 1},
        {"TypedInBounds", 1, 12, 7, "12", 12},
        {"TypedPastTheMaximum", 1, 1440, 60, "2000", 1440},
        {"TypedBelowTheMinimum", 1, 12, 7, "0", 1},
        {"TypedPastTheLargestInteger", INT_MIN, INT_MAX, 7, "99999999999", INT_MAX},
        {"EmptyTextNoBounds", INT_MIN, INT_MAX, 7, "", 0},
        {"MinusAlone", INT_MIN, INT_MAX, 7, "-", 0},
        {"NegativeTyped", INT_MIN, INT_MAX, 7, "-42", -42},
        {"LowestInteger", INT_MIN, INT_MAX, INT_MIN, nullptr, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget parent;
        QSpinBox* spin = NewSpinEdit(&parent, "edSpin", c.Minimum, c.Maximum);
        spin->setValue(c.Set);
        if (c.Typed)
            Retype(spin, c.Typed);
        // Typed text is settled before the value is read. Cases without typing pass through here
        // too, as a set value such as INT_MIN must come out unchanged.
        FinishTyping(&parent);
        EXPECT_EQ(spin->value(), c.Value);
    }
}

} // namespace
