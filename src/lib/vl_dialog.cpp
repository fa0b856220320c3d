/*
 * Builds the common dialog frame as one vertical layout in which only the content area grows. The
 * constructor creates the header first, because CreateHeader hands back the headline label that
 * SetHeadline and Headline use unchecked. Which buttons exist is settled there too, and
 * keyPressEvent reads the meaning of Esc from the two button pointers.
 */
#include "vl_dialog.h"

#include "vl_textcolour.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vmc {

namespace {

QFrame* CreateSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget* CreateHeader(QWidget* parent, QLabel*& headline) {
    auto* header = new QWidget(parent);
    header->setObjectName("pnTop");
    header->setFixedHeight(TvmDialog::HeaderHeight);
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, Qt::white);
    // Chosen against the white strip, since a dark theme's own text colour could be unreadable on
    // it.
    const QColor text = ReadableTextColor(Qt::white, palette);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    header->setPalette(palette);

    // Its own palette as well: a desktop theme may give labels colours of their own.
    headline = new QLabel(header);
    headline->setPalette(palette);
    headline->setObjectName("txHeadline");
    headline->setWordWrap(true);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(headline);
    return header;
}

QPushButton* CreateButton(QWidget* strip, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, strip);
    button->setObjectName(name);
    // A minimum only, so a longer caption can widen the button.
    button->setMinimumSize(75, 25);
    return button;
}

} // namespace

TvmDialog::TvmDialog(QWidget* parent, const QString& headline, TButtons buttons) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateHeader(this, FHeadline));
    layout->addWidget(CreateSeparator(this));
    FContent = new QWidget(this);
    FContent->setObjectName("pnContent");
    // The stretch of 1 gives the content the spare height; header and button strip have fixed
    // heights.
    layout->addWidget(FContent, 1);
    layout->addWidget(CreateSeparator(this));
    FButtonStrip = new QWidget(this);
    FButtonStrip->setObjectName("pnButtons");
    FButtonStrip->setFixedHeight(ButtonStripHeight);
    layout->addWidget(FButtonStrip);
    CreateButtons(buttons);
    SetHeadline(headline);
}

void TvmDialog::CreateButtons(TButtons buttons) {
    // Leaves before a layout is made, because a widget can hold only one and the dialog may want
    // to install its own. Both button pointers stay null.
    if (buttons == dbNone)
        return;
    auto* layout = new QHBoxLayout(FButtonStrip);
    // The margins leave 41 - 16 = 25 pixels, exactly the minimum height of a button.
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    // Pushes the buttons to the right edge.
    layout->addStretch(1);
    FOk = CreateButton(FButtonStrip, "btOk", "Ok");
    FOk->setDefault(true);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(FOk);
    if (buttons == dbOkCancel) {
        FCancel = CreateButton(FButtonStrip, "btCancel", "Abbrechen");
        connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
        layout->addWidget(FCancel);
    }
}

void TvmDialog::SetHeadline(const QString& text) {
    FHeadline->setText(text);
}

QString TvmDialog::Headline() const {
    return FHeadline->text();
}

void TvmDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && FOk && !FCancel) {
        // A click rather than accept(), so that whatever else is connected to the button runs too
        // and a disabled button does not confirm. With a cancel button, or with none, Esc goes on
        // to QDialog, which rejects.
        FOk->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vmc
