// The integer spin box of every dialog. Typing is never cut short at a bound: a number beyond the bounds
// may be typed whole, and when the box is left it is pulled to the nearer bound (2000 in a box up to 1440
// gives 1440). A text that is no integer reads as the value nearest to 0 within the bounds.
#pragma once

#include <QSpinBox>

namespace vmc {

class TvmSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TvmSpinEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

} // namespace vmc
