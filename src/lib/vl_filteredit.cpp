/*
 * Links a text field and a list's filter in both directions by signals.
 */
#include "vl_filteredit.h"

#include "vl_listview.h"

#include <QKeyEvent>

namespace vmc {

TvmFilterEdit::TvmFilterEdit(TvmListView& list, const QString& placeholder, QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setClearButtonEnabled(true);
    connect(this, &QLineEdit::textChanged, &list, &TvmListView::SetFilter);
    connect(&list, &TvmListView::FilterChanged, this, [this](const QString& text) {
        // Ends the round trip of a typed text; setting it again would move the cursor to the end.
        if (text != this->text())
            setText(text);
    });
}

void TvmFilterEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        return;
    }
    // With the field empty, Esc can reach the surrounding dialog.
    QLineEdit::keyPressEvent(event);
}

} // namespace vmc
