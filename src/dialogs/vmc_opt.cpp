#include "vmc_opt.h"

#include "vl_fodlg.h"
#include "vl_message.h"
#include "vmc_clock.h"
#include "vmc_dlgfields.h"
#include "vmc_mailtransport.h"
#include "vmc_passwordkeeper.h"
#include "vmc_scramble.h"
#include "vmc_statusmail.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace vmc {
namespace {

// A page holding one group box; returns the box, whose layout the caller fills.
QGroupBox* NewGroupPage(QTabWidget* pages, const QString& pageName, const QString& caption,
                        const QString& boxName, const QString& boxCaption) {
    auto* page = new QWidget(pages);
    page->setObjectName(pageName);
    auto* box = new QGroupBox(boxCaption, page);
    box->setObjectName(boxName);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box);
    // The stretch must stay the last item of the layout, since AddBelow inserts in front of it.
    layout->addStretch();
    pages->addTab(page, caption);
    return box;
}

void AddRow(QFormLayout* form, const QString& label, QWidget* control) {
    // The label needs the widget that carries the form as its parent, so the form must already be
    // installed on its box when this is called.
    form->addRow(NewLabel(form->parentWidget(), label, control), control);
}

// A spin box inside a line of words: the words before it (none when null) and after it.
void LayOutSpinLine(QWidget* line, QLabel* before, QSpinBox* spin, QLabel* after) {
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    if (before)
        row->addWidget(before);
    row->addWidget(spin);
    row->addWidget(after);
    row->addStretch();
}

// A further group box on a page made by NewGroupPage, below the ones there.
void AddBelow(QWidget* page, QGroupBox* box) {
    // Holds only for pages from NewGroupPage, which gives them a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // With one box and the stretch, count() is 2 and the new box goes to index 1; the next one
    // finds 3 items and goes to index 2. Boxes thus stand in the order they are added.
    layout->insertWidget(layout->count() - 1, box); // above the stretch
}

QLineEdit* NewPasswordEdit(QWidget* parent, const QString& name) {
    QLineEdit* edit = NewEdit(parent, name);
    edit->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the desktop style would draw.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return edit;
}

TStatusMail TestMail(const std::string& sender, const std::string& recipient) {
    TStatusMail mail;
    mail.Sender = sender;
    // The field may hold several addresses in one text; they are split into the mail's list of
    // recipients.
    mail.Recipients = SplitAddresses(recipient);
    mail.Subject = "[velmorCron] Testmail";
    mail.BodyLines = {"Diese Testmail wurde mit den Einstellungen des Programms velmorCron versendet."};
    return mail;
}

} // namespace

TwVelmorCronSettings::TwVelmorCronSettings(QWidget* parent, TJobStorage& settings)
    : TvmDialog(parent, QStringLiteral("Bearbeiten Sie die Einstellungen und Optionen:")),
      FSettings(settings) {
    setObjectName(QStringLiteral("wVelmorCronSettings"));
    setWindowTitle(QStringLiteral("Programmeinstellungen"));
    pcSettings = new QTabWidget(ContentArea());
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    CreateSettingsPage();
    CreateMailPage();
    CreateErrorPage();
    pcSettings->setCurrentIndex(0);
    auto* layout = new QVBoxLayout(ContentArea());
    layout->addWidget(pcSettings);
    connect(cbPopBeforeSmtp, &QCheckBox::toggled, this, &TwVelmorCronSettings::cbPopBeforeSmtpClick);
    connect(cbSmtpAuth, &QCheckBox::toggled, this, &TwVelmorCronSettings::cbSmtpAuthClick);
    connect(btTestMail, &QPushButton::clicked, this, &TwVelmorCronSettings::btTestMailClick);
    connect(btTestMailDetails, &QPushButton::clicked, this, &TwVelmorCronSettings::btTestMailDetailsClick);
    connect(btSmtpCaFile, &QPushButton::clicked, this, &TwVelmorCronSettings::btSmtpCaFileClick);
    connect(cbStartAtLogin, &QCheckBox::toggled, this, &TwVelmorCronSettings::cbStartAtLoginClick);
    FKeyring = std::make_unique<TPasswordKeeper>();
    connect(FKeyring.get(), &TPasswordKeeper::ReadDone, this, &TwVelmorCronSettings::KeyringRead);
    connect(FKeyring.get(), &TPasswordKeeper::Checked, this, &TwVelmorCronSettings::KeyringChecked);
    FixDialogSize(this, 545, 451);
}

void TwVelmorCronSettings::CreateSettingsPage() {
    QGroupBox* box = NewGroupPage(pcSettings, QStringLiteral("tsSettings"), QStringLiteral("&Einstellungen"),
                                  QStringLiteral("gbProtokoll"), QStringLiteral("Protokoll"));
    auto* form = new QFormLayout(box);
    edMaxLogLines = NewSpinEdit(box, QStringLiteral("edMaxLogLines"));
    edMaxLogLines->setValue(1000);
    AddRow(form, QStringLiteral("Maximale Zeilenzahl in der Protokoll-Liste:"), edMaxLogLines);
    CreateHistoryBox(box->parentWidget());
    CreateCatchUpBox(box->parentWidget());
    CreateStartBox(box->parentWidget());
}

// Below the log's box on the same page: how long runs are kept, and the notice of a failed one.
void TwVelmorCronSettings::CreateHistoryBox(QWidget* page) {
    auto* box = new QGroupBox(QStringLiteral("Verlauf"), page);
    box->setObjectName(QStringLiteral("gbVerlauf"));
    auto* form = new QFormLayout(box);
    auto* days = new QWidget(box);
    edHistoryDays = NewSpinEdit(days, QStringLiteral("edHistoryDays"), 1, 36500);
    LayOutSpinLine(days, nullptr, edHistoryDays,
                   NewLabel(days, QStringLiteral("Tage"), nullptr, QStringLiteral("txHistoryDays")));
    // AddRow does not fit here: the label belongs to the spin box, while the row has to hold the
    // whole line with the word after the number.
    form->addRow(NewLabel(box, QStringLiteral("Verlauf aufbewahren:"), edHistoryDays), days);
    cbNotifyOnFailure = NewCheckBox(box, QStringLiteral("cbNotifyOnFailure"),
                                    QStringLiteral("Bei fehlgeschlagenen Aufgaben benachrichtigen"));
    form->addRow(cbNotifyOnFailure);
    AddBelow(page, box);
}

// Below the history's box: how far apart runs made up for missed moments start.
void TwVelmorCronSettings::CreateCatchUpBox(QWidget* page) {
    auto* box = new QGroupBox(QStringLiteral("Verpasste Ausführungen"), page);
    box->setObjectName(QStringLiteral("gbNachholen"));
    auto* line = new QWidget(box);
    // The range starts at 0, which lets the user do without any spacing between the runs made up
    // for.
    edCatchUpSpacing = NewSpinEdit(line, QStringLiteral("edCatchUpSpacing"), 0, MaxCatchUpSpacing);
    QLabel* before = NewLabel(line, QStringLiteral("Nachholläufe im Abstand von"), edCatchUpSpacing);
    LayOutSpinLine(line, before, edCatchUpSpacing, NewLabel(line, QStringLiteral("Sekunden starten")));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(line);
    AddBelow(page, box);
}

// Below the runs made up: the entry in the desktop's autostart folder, which is the user's, not the job
// file's.
void TwVelmorCronSettings::CreateStartBox(QWidget* page) {
    auto* box = new QGroupBox(QStringLiteral("Programmstart"), page);
    box->setObjectName(QStringLiteral("gbProgrammstart"));
    cbStartAtLogin =
        NewCheckBox(box, QStringLiteral("cbStartAtLogin"), QStringLiteral("Beim Anmelden starten"));
    cbSchedulerAtLogin = NewCheckBox(box, QStringLiteral("cbSchedulerAtLogin"),
                                     QStringLiteral("Aufgabenplaner beim Start einschalten"));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(cbStartAtLogin);
    layout->addWidget(cbSchedulerAtLogin);
    AddBelow(page, box);
}

// The controls are made in the order they stand on the page, which is the order the tab key follows.
void TwVelmorCronSettings::CreateMailPage() {
    QGroupBox* box = NewGroupPage(pcSettings, QStringLiteral("tsMailversand"), QStringLiteral("&Mailversand"),
                                  QStringLiteral("gbMailversand"), QStringLiteral("Mailversand"));
    auto* form = new QFormLayout(box);
    edSmtpHost = NewEdit(box, QStringLiteral("edSmtpHost"));
    AddRow(form, QStringLiteral("SMTP-Mailserver:"), edSmtpHost);
    cbSmtpEncryption = new QComboBox(box);
    cbSmtpEncryption->setObjectName(QStringLiteral("cbSmtpEncryption"));
    // In the order of TMailEncryption.
    cbSmtpEncryption->addItems(
        {QStringLiteral("Keine"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
    AddRow(form, QStringLiteral("Verschlüsselung:"), cbSmtpEncryption);
    QWidget* caFile = NewCaFileRow(box);
    form->addRow(NewLabel(box, QStringLiteral("Zertifizierungsstelle:"), edSmtpCaFile), caFile);
    edSmtpSender = NewEdit(box, QStringLiteral("edSmtpSender"));
    AddRow(form, QStringLiteral("Absender:"), edSmtpSender);
    edSmtpRecipient = NewEdit(box, QStringLiteral("edSmtpRecipient"));
    AddRow(form, QStringLiteral("Empfänger:"), edSmtpRecipient);
    cbSmtpAuth =
        NewCheckBox(box, QStringLiteral("cbSmtpAuth"), QStringLiteral("SMTP-Server erfordert Anmeldung"));
    form->addRow(cbSmtpAuth);
    edSmtpUser = NewEdit(box, QStringLiteral("edSmtpUser"));
    AddRow(form, QStringLiteral("Benutzername:"), edSmtpUser);
    edSmtpPassword = NewPasswordEdit(box, QStringLiteral("edSmtpPassword"));
    AddRow(form, QStringLiteral("Passwort:"), edSmtpPassword);
    cbPopBeforeSmtp =
        NewCheckBox(box, QStringLiteral("cbPopBeforeSmtp"),
                    QStringLiteral("Vor dem Versand den POP3-Server kontaktieren (\"POP before SMTP\")"));
    form->addRow(cbPopBeforeSmtp);
    edPop3Host = NewEdit(box, QStringLiteral("edPop3Host"));
    AddRow(form, QStringLiteral("POP3-Mailserver:"), edPop3Host);
    edPop3User = NewEdit(box, QStringLiteral("edPop3User"));
    AddRow(form, QStringLiteral("Benutzername:"), edPop3User);
    edPop3Password = NewPasswordEdit(box, QStringLiteral("edPop3Password"));
    AddRow(form, QStringLiteral("Passwort:"), edPop3Password);
    // The keyring's answer comes after the dialog has its size, and a reason it gives may be long: the
    // dialog keeps room for two lines, and the tool tip holds the whole text.
    txPasswordPlace = NewLabel(box, {}, nullptr, QStringLiteral("txPasswordPlace"));
    txPasswordPlace->setWordWrap(true);
    txPasswordPlace->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txPasswordPlace->setMinimumHeight(2 * txPasswordPlace->fontMetrics().lineSpacing());
    form->addRow(txPasswordPlace);
    auto* test = new QWidget(box);
    auto* row = new QHBoxLayout(test);
    row->setContentsMargins(0, 0, 0, 0);
    btTestMail = new QPushButton(QStringLiteral("Testmail senden"), test);
    btTestMail->setObjectName(QStringLiteral("btTestMail"));
    // One short line beside the button; the whole result, which may be long, in the tool tip and the
    // details.
    txTestMail = NewLabel(test, {}, nullptr, QStringLiteral("txTestMail"));
    btTestMailDetails = new QPushButton(QStringLiteral("Details..."), test);
    btTestMailDetails->setObjectName(QStringLiteral("btTestMailDetails"));
    btTestMailDetails->setEnabled(false);
    row->addWidget(btTestMail);
    row->addWidget(txTestMail, 1);
    row->addWidget(btTestMailDetails);
    form->addRow(test);
}

// The PEM file of the authorities a private server's certificate comes from, trusted besides the system's.
QWidget* TwVelmorCronSettings::NewCaFileRow(QWidget* parent) {
    auto* caFile = new QWidget(parent);
    auto* row = new QHBoxLayout(caFile);
    row->setContentsMargins(0, 0, 0, 0);
    edSmtpCaFile = NewEdit(caFile, QStringLiteral("edSmtpCaFile"));
    edSmtpCaFile->setPlaceholderText(QStringLiteral("nur die des Systems"));
    edSmtpCaFile->setToolTip(
        QStringLiteral("PEM-Datei mit den Zertifikaten von Zertifizierungsstellen, denen "
                       "zusätzlich zu denen des Systems vertraut wird"));
    btSmtpCaFile = new QPushButton(QStringLiteral("..."), caFile);
    btSmtpCaFile->setObjectName(QStringLiteral("btSmtpCaFile"));
    // Using the height as the width makes a square button; the three dots need no more room.
    btSmtpCaFile->setFixedWidth(btSmtpCaFile->sizeHint().height());
    row->addWidget(edSmtpCaFile);
    row->addWidget(btSmtpCaFile);
    return caFile;
}

void TwVelmorCronSettings::CreateErrorPage() {
    QGroupBox* box =
        NewGroupPage(pcSettings, QStringLiteral("tsFehler"), QStringLiteral("&Fehler"),
                     QStringLiteral("gbFehler"), QStringLiteral("Verhalten bei Programmfehlern"));
    auto* layout = new QVBoxLayout(box);
    cbSendCrashReport = NewCheckBox(
        box, QStringLiteral("cbSendCrashReport"),
        QStringLiteral("Crash-Report senden (Empfänger und Host wie unter \"Mailversand\" eingetragen)"));
    cbRestartAfterCrash = NewCheckBox(box, QStringLiteral("cbRestartAfterCrash"),
                                      QStringLiteral("Programm automatisch neu starten"));
    layout->addWidget(cbSendCrashReport);
    layout->addWidget(cbRestartAfterCrash);
}

// A test mail still under way is given up.
TwVelmorCronSettings::~TwVelmorCronSettings() = default;

bool TwVelmorCronSettings::Execute() {
    SettingsToControls();
    if (!ExecuteConfirmed(this))
        return false;
    ControlsToSettings();
    ApplyAutostart();
    return true;
}

// The entry is written only when the user changed it here, so that an entry edited elsewhere stays as
// it is.
void TwVelmorCronSettings::ApplyAutostart() {
    const TAutostart wanted{cbStartAtLogin->isChecked(), cbSchedulerAtLogin->isChecked()};
    if (wanted == FAutostartShown)
        return;
    if (const QString error = WriteAutostart(wanted); !error.isEmpty())
        VmMessageDlg(QStringLiteral("Start beim Anmelden"), error, vkError, {vbOk});
}

void TwVelmorCronSettings::SettingsToControls() {
    edMaxLogLines->setValue(FSettings.MaxLogLines);
    edHistoryDays->setValue(FSettings.HistoryDays);
    cbNotifyOnFailure->setChecked(FSettings.NotifyOnFailure);
    edCatchUpSpacing->setValue(FSettings.CatchUpSpacing);
    edSmtpHost->setText(ToQString(FSettings.SmtpHost));
    edSmtpSender->setText(ToQString(FSettings.SmtpSender));
    edSmtpRecipient->setText(ToQString(FSettings.SmtpRecipient));
    cbSmtpEncryption->setCurrentIndex(FSettings.SmtpEncryption);
    edSmtpCaFile->setText(ToQString(FSettings.SmtpCaFile));
    cbSmtpAuth->setChecked(FSettings.SmtpAuth);
    edSmtpUser->setText(ToQString(FSettings.SmtpUser));
    edSmtpPassword->setText(ToQString(UnscrambleFromHex(FSettings.SmtpPassword)));
    cbPopBeforeSmtp->setChecked(FSettings.PopBeforeSmtp);
    edPop3Host->setText(ToQString(FSettings.Pop3Host));
    edPop3User->setText(ToQString(FSettings.Pop3User));
    edPop3Password->setText(ToQString(UnscrambleFromHex(FSettings.Pop3Password)));
    cbSendCrashReport->setChecked(FSettings.SendCrashReport);
    cbRestartAfterCrash->setChecked(FSettings.RestartAfterCrash);
    FAutostartShown = ReadAutostart();
    cbStartAtLogin->setChecked(FAutostartShown.StartAtLogin);
    cbSchedulerAtLogin->setChecked(FAutostartShown.SchedulerOn);
    cbStartAtLoginClick();
    cbPopBeforeSmtpClick();
    cbSmtpAuthClick();
    ShowPasswordPlace();
}

void TwVelmorCronSettings::ControlsToSettings() {
    FSettings.MaxLogLines = edMaxLogLines->value();
    FSettings.HistoryDays = edHistoryDays->value();
    FSettings.NotifyOnFailure = cbNotifyOnFailure->isChecked();
    FSettings.CatchUpSpacing = edCatchUpSpacing->value();
    FSettings.SmtpHost = ToStdString(edSmtpHost->text());
    FSettings.SmtpSender = ToStdString(edSmtpSender->text());
    FSettings.SmtpRecipient = ToStdString(edSmtpRecipient->text());
    FSettings.SmtpEncryption = static_cast<TMailEncryption>(cbSmtpEncryption->currentIndex());
    FSettings.SmtpCaFile = ToStdString(edSmtpCaFile->text());
    FSettings.SmtpAuth = cbSmtpAuth->isChecked();
    FSettings.SmtpUser = ToStdString(edSmtpUser->text());
    // Passwords kept in the keyring are left alone unless the user edited one, so confirming
    // before the answer has come, or after a failed read, does not overwrite them with empty
    // fields. Without a reference they live in the settings and are written each time.
    if (FSettings.PasswordRef.empty() || PasswordsEdited()) {
        // Takes the old reference out and empties it in one step: from here on the scrambled
        // values count, while FReplacedPasswordRef still remembers the entry they replace. If
        // there was no reference, it becomes empty too.
        FReplacedPasswordRef = std::exchange(FSettings.PasswordRef, {});
        // One reference covers both passwords, so both are written even if just one was edited.
        // After a successful read the other field holds the password the keyring gave.
        FSettings.SmtpPassword = ScrambleToHex(ToStdString(edSmtpPassword->text()));
        FSettings.Pop3Password = ScrambleToHex(ToStdString(edPop3Password->text()));
    }
    FSettings.PopBeforeSmtp = cbPopBeforeSmtp->isChecked();
    FSettings.Pop3Host = ToStdString(edPop3Host->text());
    FSettings.Pop3User = ToStdString(edPop3User->text());
    FSettings.SendCrashReport = cbSendCrashReport->isChecked();
    FSettings.RestartAfterCrash = cbRestartAfterCrash->isChecked();
}

// The passwords held in the Secret Service are shown once it has given them; until then the fields stay
// empty, and only what the user types replaces them.
void TwVelmorCronSettings::ShowPasswordPlace() {
    if (FSettings.PasswordRef.empty()) {
        SetPasswordPlace(QStringLiteral("Passwörter: verschleiert in der Aufgabendatei"));
        FKeyring->Check();
        return;
    }
    for (QLineEdit* edit : {edSmtpPassword, edPop3Password}) {
        edit->setReadOnly(true);
        edit->setPlaceholderText(QStringLiteral("wird gelesen..."));
    }
    SetPasswordPlace(QStringLiteral("Passwörter: im Schlüsselbund (Secret Service), werden gelesen..."));
    FKeyring->Read(FSettings.PasswordRef);
}

void TwVelmorCronSettings::SetPasswordPlace(const QString& text) {
    txPasswordPlace->setText(text);
    txPasswordPlace->setToolTip(text);
}

bool TwVelmorCronSettings::PasswordsEdited() const {
    // The mark is set by the user's typing and reset by setText, so passwords filled in by the
    // program do not count. Typing a character and deleting it again does count.
    return edSmtpPassword->isModified() || edPop3Password->isModified();
}

// When the keyring does not give them, what the user types replaces both.
void TwVelmorCronSettings::KeyringRead(const TKeyringAnswer& answer) {
    for (QLineEdit* edit : {edSmtpPassword, edPop3Password}) {
        edit->setReadOnly(false);
        edit->setPlaceholderText({});
    }
    if (!answer.Ok) {
        SetPasswordPlace(QStringLiteral("Passwörter: im Schlüsselbund (Secret Service), nicht lesbar – ") +
                         answer.Error);
        return;
    }
    if (!PasswordsEdited()) {
        edSmtpPassword->setText(ToQString(answer.Passwords.Smtp));
        edPop3Password->setText(ToQString(answer.Passwords.Pop3));
    }
    SetPasswordPlace(QStringLiteral(
        "Passwörter: im Schlüsselbund (Secret Service), in der Aufgabendatei nur ein Verweis"));
}

void TwVelmorCronSettings::KeyringChecked(const TKeyringAnswer& answer) {
    const QString inFile = QStringLiteral("Passwörter: verschleiert in der Aufgabendatei");
    if (answer.Ok)
        SetPasswordPlace(inFile + QStringLiteral(", beim Speichern in den Schlüsselbund"));
    else
        SetPasswordPlace(inFile + QStringLiteral(" – ") + answer.Error);
}

void TwVelmorCronSettings::cbPopBeforeSmtpClick() {
    // Disabled fields keep their text. ControlsToSettings stores it all the same, so switching the
    // option off and on again does not lose the server or the login.
    const bool pop = cbPopBeforeSmtp->isChecked();
    for (QLineEdit* edit : {edPop3Host, edPop3User, edPop3Password})
        edit->setEnabled(pop);
}

void TwVelmorCronSettings::cbStartAtLoginClick() {
    SetEnabledOrUnchecked(cbSchedulerAtLogin, cbStartAtLogin->isChecked());
}

void TwVelmorCronSettings::cbSmtpAuthClick() {
    // As with the POP3 fields, user and password are just disabled here, not cleared.
    const bool auth = cbSmtpAuth->isChecked();
    for (QLineEdit* edit : {edSmtpUser, edSmtpPassword})
        edit->setEnabled(auth);
}

// The values as they stand in the dialog, stored or not; the result is shown when it comes.
void TwVelmorCronSettings::btTestMailClick() {
    // Created at the first test and kept for later ones. The connections are made once with it;
    // connecting on each click would deliver every log entry and result several times.
    if (!FTestMail) {
        FTestMail = std::make_unique<TMailTransport>();
        connect(FTestMail.get(), &TMailTransport::LogEntry, this, &TwVelmorCronSettings::TestMailLogEntry);
        connect(FTestMail.get(), &TMailTransport::Finished, this, &TwVelmorCronSettings::TestMailFinished);
    }
    TMailOrder order;
    const std::string recipient = ToStdString(edSmtpRecipient->text());
    const std::string sender = ToStdString(edSmtpSender->text());
    // Without a sender the recipient's text serves as the sender too, so a test is possible before
    // that field is filled in.
    order.Mail = TestMail(sender.empty() ? recipient : sender, recipient);
    // The values are assigned by position and must follow the order of the members. Passwords go
    // in scrambled, the form the settings use. An unedited dialog also passes the keyring
    // reference, while edited passwords pass an empty one, so the typed ones are used.
    order.Servers = {ToStdString(edSmtpHost->text()),
                     static_cast<TMailEncryption>(cbSmtpEncryption->currentIndex()), cbSmtpAuth->isChecked(),
                     ToStdString(edSmtpUser->text()), ScrambleToHex(ToStdString(edSmtpPassword->text())),
                     cbPopBeforeSmtp->isChecked(), ToStdString(edPop3Host->text()),
                     ToStdString(edPop3User->text()), ScrambleToHex(ToStdString(edPop3Password->text())),
                     ToStdString(edSmtpCaFile->text()),
                     // passwords not yet read from the keyring, or that it did not give
                     PasswordsEdited() ? std::string() : FSettings.PasswordRef};
    order.Date = Now();
    order.ProgressText = "Testmail wird versendet...";
    // Errors gather during one attempt, so those of the previous test have to go before the new
    // one is queued.
    FTestMailError.clear();
    // Stays disabled until TestMailFinished, so one test runs at a time and the collected errors
    // belong to it.
    btTestMail->setEnabled(false);
    // Shown before queueing, so that this text cannot replace a result. The empty second text also
    // disables the details of the previous test.
    ShowTestMailResult(QStringLiteral("Testmail wird versendet..."), {});
    FTestMail->Queue(std::move(order));
}

void TwVelmorCronSettings::TestMailLogEntry(TLogKind kind, const QString& text) {
    // Entries of other kinds are dropped. Errors are joined by line breaks without a leading one:
    // "A" and then "B" give "A", a break, "B".
    if (kind == lkError)
        FTestMailError += (FTestMailError.isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

void TwVelmorCronSettings::TestMailFinished(const TMailAttempt& attempt) {
    const bool sent = attempt.Outcome == TMailOutcome::Sent;
    FTestMailSent = FTestMailSent || sent;
    // A failed POP3 log-in does not stop the mail; it is shown beside the success.
    const QString success = QStringLiteral("Die Testmail wurde versendet.");
    // There are three cases for the details: a failed mail shows the collected errors, a sent mail
    // without errors shows none, and a sent mail with errors shows the success line followed by
    // them.
    ShowTestMailResult(sent ? success : QStringLiteral("Die Testmail wurde nicht versendet."),
                       !sent                      ? FTestMailError
                       : FTestMailError.isEmpty() ? QString()
                                                  : success + QStringLiteral("\n") + FTestMailError);
    btTestMail->setEnabled(true);
}

void TwVelmorCronSettings::ShowTestMailResult(const QString& summary, const QString& whole) {
    // Kept for the details dialog, which is opened later and reads it from here. An empty text
    // clears the tool tip and disables the button, so the dialog cannot be opened by it without
    // content.
    FTestMailResult = whole;
    txTestMail->setText(summary);
    txTestMail->setToolTip(whole);
    btTestMailDetails->setEnabled(!whole.isEmpty());
}

void TwVelmorCronSettings::btTestMailDetailsClick() {
    // Shows the text stored by the last ShowTestMailResult call, in full and with its line breaks,
    // for which the line beside the button has no room.
    VmMessageDlg(QStringLiteral("Ergebnis der Testmail"), FTestMailResult,
                 FTestMailSent ? vkInformation : vkError, {vbOk});
}

void TwVelmorCronSettings::btSmtpCaFileClick() {
    TvmOpenDialog picker(this);
    picker.Title = QStringLiteral("Zertifizierungsstelle wählen");
    picker.Filter = QStringLiteral("Zertifikate (*.pem;*.crt)|*.pem;*.crt|Alle Dateien (*.*)|*.*");
    // The picker starts from the file now entered, and the field changes only if a choice is
    // confirmed. The path reaches the settings with "Ok", but a test mail uses it at once.
    picker.FileName = edSmtpCaFile->text();
    if (picker.Execute())
        edSmtpCaFile->setText(picker.FileName);
}

} // namespace vmc
