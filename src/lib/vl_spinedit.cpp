/*
 * Defers the bounds check while a number is typed: validate lets it stand as Intermediate, and
 * QSpinBox then calls fixup when editing ends.
 */
#include "vl_spinedit.h"

#include <QRegularExpression>

namespace vmc {
namespace {

// The typed text as a whole number, also one far beyond what an int holds.
bool ReadWhole(const QString& text, double& value) {
    static const QRegularExpression whole(QStringLiteral("^\\s*[-+]?\\d+\\s*$"));
    if (!whole.match(text).hasMatch())
        return false;
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

TvmSpinEdit::TvmSpinEdit(QWidget* parent) : QSpinBox(parent) {
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TvmSpinEdit::validate(QString& input, int& pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    double value = 0;
    // QSpinBox rejects 2000 under a maximum of 1440 as Invalid, which would block the keystroke;
    // Intermediate lets it through without accepting it as a value.
    if (state == QValidator::Invalid && ReadWhole(input, value))
        return QValidator::Intermediate;
    return state;
}

void TvmSpinEdit::fixup(QString& input) const {
    double value = 0;
    if (!ReadWhole(input, value)) {
        QSpinBox::fixup(input);
        return;
    }
    // The bounds are compared as doubles first, since casting a double outside the range of int is
    // undefined.
    const int bounded = value < minimum()   ? minimum()
                        : value > maximum() ? maximum()
                                            : static_cast<int>(value);
    input = textFromValue(bounded);
}

} // namespace vmc
