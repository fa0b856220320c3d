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

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vmc
