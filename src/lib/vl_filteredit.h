// The filter field above a list: what is typed filters the list's rows (TvmListView::SetFilter), Esc
// clears it, and a filter the program clears empties the field.
#pragma once

#include <QLineEdit>

namespace vmc {

class TvmListView;

class TvmFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    // The list must outlive the field.
    TvmFilterEdit(TvmListView& list, const QString& placeholder, QWidget* parent = nullptr);

    // Gives the field the focus with its text selected, so that typing replaces it.
    void Focus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vmc
