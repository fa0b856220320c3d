#include "vmc_editmail.h"

#include "vl_fodlg.h"
#include "vmc_dlgfields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vmc {

const TMailPageKind SuccessMailPage{
    "Erfolg", "tsErfolgsMail", "cbErfolgsMail", "Benachrichtigung im Erfolgsfall", DefaultSuccessSubject,
    false};
const TMailPageKind FailureMailPage{
    "Fehler", "tsFehlerMail", "cbFehlerMail", "Benachrichtigung im Fehlerfall", DefaultFailureSubject, true};

// The kind is kept by reference and must outlive the page, as the two constants here do. The
// attachment dialog is only borrowed.
TMailPage::TMailPage(QWidget* parent, const TMailPageKind& kind, TvmOpenDialog* attachmentDialog)
    : QWidget(parent), FKind(kind), odAttachment(attachmentDialog) {
    setObjectName(QLatin1String(kind.PageName));
    // The address rows must come first: they install the grid that CreateAttachmentRows fetches
    // with layout(). The connections need the controls of both.
    CreateAddressRows();
    CreateAttachmentRows();
    connect(cbMail, &QCheckBox::toggled, this, &TMailPage::cbMailClick);
    connect(lbAnhang, &QListWidget::itemSelectionChanged, this, &TMailPage::lbAnhangClick);
    connect(btAnhangNeu, &QPushButton::clicked, this, &TMailPage::btAnhangNeuClick);
    connect(btAnhangBearbeiten, &QPushButton::clicked, this, &TMailPage::btAnhangBearbeitenClick);
    connect(btAnhangLoeschen, &QPushButton::clicked, this, &TMailPage::btAnhangLoeschenClick);
}

// For the failure page, "ed" and "Betreff" give "edFehlerBetreff".
QString TMailPage::Name(const char* prefix, const char* suffix) const {
    return QLatin1String(prefix) + QLatin1String(FKind.Infix) + QLatin1String(suffix);
}

void TMailPage::CreateAddressRows() {
    auto* grid = new QGridLayout(this);
    cbMail = NewCheckBox(this, QLatin1String(FKind.BoxName), QString::fromUtf8(FKind.BoxCaption));
    grid->addWidget(cbMail, 0, 0, 1, 3);
    edBetreff = NewEdit(this, Name("ed", "Betreff"));
    edAn = NewEdit(this, Name("ed", "An"));
    edVon = NewEdit(this, Name("ed", "Von"));
    FLabels = {NewLabel(this, QStringLiteral("Betreff:"), edBetreff, Name("tx", "Betreff")),
               NewLabel(this, QStringLiteral("An:"), edAn, Name("tx", "An")),
               NewLabel(this, QStringLiteral("Von:"), edVon, Name("tx", "Von"))};
    // Same order as FLabels, since the loop pairs label and edit by index: pair 0 goes to grid row
    // 1, below the check box.
    QLineEdit* const edits[] = {edBetreff, edAn, edVon};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(FLabels[i], i + 1, 0);
        grid->addWidget(edits[i], i + 1, 1, 1, 2);
    }
}

QPushButton* TMailPage::NewListButton(const QString& what, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QStringLiteral("bt") + QLatin1String(FKind.Infix) + QStringLiteral("Anhang") +
                          what);
    // Otherwise Enter in the dialog could press this button instead of the dialog's default one.
    button->setAutoDefault(false);
    return button;
}

void TMailPage::CreateAttachmentRows() {
    auto* grid = static_cast<QGridLayout*>(layout());
    lbAnhang = new QListWidget(this);
    lbAnhang->setObjectName(Name("lb", "Anhang"));
    lbAnhang->setSelectionMode(QAbstractItemView::SingleSelection);
    // Appended to the address labels so that UpdateGroup enables and disables it with them.
    FLabels.append(NewLabel(this, QStringLiteral("Anhang:"), lbAnhang, Name("tx", "Anhang")));
    btAnhangNeu = NewListButton(QStringLiteral("Neu"), QStringLiteral("Neu"));
    btAnhangBearbeiten = NewListButton(QStringLiteral("Bearbeiten"), QStringLiteral("Bearbeiten"));
    btAnhangLoeschen = NewListButton(QStringLiteral("Loeschen"), QStringLiteral("Löschen"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btAnhangNeu);
    buttons->addWidget(btAnhangBearbeiten);
    buttons->addWidget(btAnhangLoeschen);
    buttons->addStretch();
    grid->addWidget(FLabels.last(), 4, 0, Qt::AlignTop);
    grid->addWidget(lbAnhang, 4, 1);
    grid->addLayout(buttons, 4, 2);
    if (FKind.OffersScreenShot) {
        cbScreenShot =
            NewCheckBox(this, Name("cb", "ScreenShot"), QStringLiteral("Bildschirmaufnahme anhängen"));
        grid->addWidget(cbScreenShot, 5, 1, 1, 2);
    }
    // The attachment list takes the spare height.
    grid->setRowStretch(4, 1);
}

// Setting the check box emits toggled only when its state changes. A caller that needs the enabled
// states right after loading must therefore call UpdateGroup itself.
void TMailPage::LoadFrom(const TJobMail& mail) {
    cbMail->setChecked(mail.Enabled);
    edBetreff->setText(ToQString(mail.Subject));
    edAn->setText(ToQString(mail.Recipient));
    edVon->setText(ToQString(mail.Sender));
    lbAnhang->clear();
    for (const std::string& path : mail.Attachments)
        lbAnhang->addItem(ToQString(path));
    if (cbScreenShot)
        cbScreenShot->setChecked(mail.AttachScreenShot);
}

// Reads the check box, so it belongs after LoadFrom; called earlier, it would judge by the
// previous state. It overwrites all three texts, even ones that the job had stored, but leaves the
// attachments alone.
void TMailPage::ProposeDefaults(const QString& recipient, const QString& sender) {
    if (cbMail->isChecked())
        return;
    edBetreff->setText(QString::fromUtf8(FKind.DefaultSubject));
    edAn->setText(recipient);
    edVon->setText(sender);
}

// The texts and attachments are stored even when the mail is switched off. Without a screenshot
// box, AttachScreenShot keeps the value it had.
void TMailPage::StoreTo(TJobMail& mail) const {
    mail.Enabled = cbMail->isChecked();
    mail.Subject = ToStdString(edBetreff->text());
    mail.Recipient = ToStdString(edAn->text());
    mail.Sender = ToStdString(edVon->text());
    mail.Attachments.clear();
    for (int i = 0; i < lbAnhang->count(); ++i)
        mail.Attachments.push_back(ToStdString(lbAnhang->item(i)->text()));
    if (cbScreenShot)
        mail.AttachScreenShot = cbScreenShot->isChecked();
}

// Asks for the selection and not the current row, because a list can have a current row with
// nothing selected. Returns -1 when nothing is selected.
int TMailPage::SelectedRow() const {
    const QList<QListWidgetItem*> selected = lbAnhang->selectedItems();
    return selected.isEmpty() ? -1 : lbAnhang->row(selected.first());
}

void TMailPage::UpdateGroup() {
    const bool enabled = cbMail->isChecked();
    for (QLabel* label : FLabels)
        label->setEnabled(enabled);
    for (QWidget* control :
         {static_cast<QWidget*>(edBetreff), static_cast<QWidget*>(edAn), static_cast<QWidget*>(edVon),
          static_cast<QWidget*>(lbAnhang), static_cast<QWidget*>(btAnhangNeu)})
        control->setEnabled(enabled);
    const bool selected = enabled && SelectedRow() >= 0;
    btAnhangBearbeiten->setEnabled(selected);
    btAnhangLoeschen->setEnabled(selected);
    if (cbScreenShot)
        cbScreenShot->setEnabled(enabled);
}

void TMailPage::cbMailClick() {
    UpdateGroup();
}

void TMailPage::lbAnhangClick() {
    UpdateGroup();
}

void TMailPage::btAnhangNeuClick() {
    // The picker is shared and still holds the file of its last use, so a new attachment starts
    // with an empty name.
    odAttachment->FileName.clear();
    if (!odAttachment->Execute())
        return;
    lbAnhang->addItem(odAttachment->FileName);
    lbAnhang->setCurrentRow(lbAnhang->count() - 1);
    UpdateGroup();
}

void TMailPage::btAnhangBearbeitenClick() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The picker starts at the present path; on cancel the item keeps its text. The row stays
    // selected, so the buttons need no update.
    odAttachment->FileName = lbAnhang->item(row)->text();
    if (odAttachment->Execute())
        lbAnhang->item(row)->setText(odAttachment->FileName);
}

void TMailPage::btAnhangLoeschenClick() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // takeItem removes the item from the list and hands over its ownership, so it must be deleted
    // here.
    delete lbAnhang->takeItem(row);
    lbAnhang->clearSelection();
    // The selection moves to the item that took the deleted one's place, or to the new last one.
    // Of three items, deleting row 1 selects row 1 again, the former row 2; deleting row 2 leaves
    // two items and selects row 1. After the last deletion nothing is selected, and UpdateGroup
    // disables both buttons.
    if (row < lbAnhang->count())
        lbAnhang->setCurrentRow(row);
    else if (lbAnhang->count() > 0)
        lbAnhang->setCurrentRow(lbAnhang->count() - 1);
    UpdateGroup();
}

} // namespace vmc
