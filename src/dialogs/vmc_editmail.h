// A mail page of the job editor: one serves the success mail, one the failure mail.
#pragma once

#include "vmc_jobs.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vmc {

class TvmOpenDialog;

// What tells the two mail pages apart. Their controls are named after the infix: "cb" + infix + "Mail"
// (the success page says "cbErfolgsMail"), "ed" + infix + "Betreff", "lb" + infix + "Anhang", ...
struct TMailPageKind {
    const char* Infix;
    const char* PageName;
    const char* BoxName;
    const char* BoxCaption;
    const char* DefaultSubject;
    bool OffersScreenShot;
};

extern const TMailPageKind SuccessMailPage;
extern const TMailPageKind FailureMailPage;

class TMailPage : public QWidget {
    Q_OBJECT
public:
    // The attachment picker is shared with the other mail page.
    TMailPage(QWidget* parent, const TMailPageKind& kind, TvmOpenDialog* odAttachment);

    void LoadFrom(const TJobMail& mail);
    // A mail that is not to be sent shows the default subject and the program's addresses.
    void ProposeDefaults(const QString& recipient, const QString& sender);
    void StoreTo(TJobMail& mail) const;
    // The page's group: its controls are usable while the mail is to be sent, editing and deleting
    // an attachment only with one selected.
    void UpdateGroup();

private slots:
    void cbMailClick();
    void lbAnhangClick();
    void btAnhangNeuClick();
    void btAnhangBearbeitenClick();
    void btAnhangLoeschenClick();

private:
    void CreateAddressRows();
    void CreateAttachmentRows();
    QPushButton* NewListButton(const QString& what, const QString& caption);
    QString Name(const char* prefix, const char* suffix) const;
    int SelectedRow() const;

    const TMailPageKind& FKind;
    TvmOpenDialog* odAttachment;
    QCheckBox* cbMail = nullptr;
    QLineEdit* edBetreff = nullptr;
    QLineEdit* edAn = nullptr;
    QLineEdit* edVon = nullptr;
    QListWidget* lbAnhang = nullptr;
    QPushButton* btAnhangNeu = nullptr;
    QPushButton* btAnhangBearbeiten = nullptr;
    QPushButton* btAnhangLoeschen = nullptr;
    QCheckBox* cbScreenShot = nullptr;
    QList<QLabel*> FLabels;
};

} // namespace vmc
