#include "vmc_opt.h"

#include "vmc_dlgfields.h"
#include "vmc_scramble.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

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
    layout->addStretch();
    pages->addTab(page, caption);
    return box;
}

void AddRow(QFormLayout* form, const QString& label, QWidget* control) {
    form->addRow(NewLabel(form->parentWidget(), label, control), control);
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
    FixDialogSize(this, 545, 451);
}

void TwVelmorCronSettings::CreateSettingsPage() {
    QGroupBox* box = NewGroupPage(pcSettings, QStringLiteral("tsSettings"), QStringLiteral("&Einstellungen"),
                                  QStringLiteral("gbProtokoll"), QStringLiteral("Protokoll"));
    auto* form = new QFormLayout(box);
    edMaxLogLines = NewSpinEdit(box, QStringLiteral("edMaxLogLines"));
    edMaxLogLines->setValue(1000);
    AddRow(form, QStringLiteral("Maximale Zeilenzahl in der Protokoll-Liste:"), edMaxLogLines);
}

void TwVelmorCronSettings::CreateMailPage() {
    QGroupBox* box = NewGroupPage(pcSettings, QStringLiteral("tsMailversand"), QStringLiteral("&Mailversand"),
                                  QStringLiteral("gbMailversand"), QStringLiteral("Mailversand"));
    auto* form = new QFormLayout(box);
    edSmtpHost = NewEdit(box, QStringLiteral("edSmtpHost"));
    edSmtpSender = NewEdit(box, QStringLiteral("edSmtpSender"));
    edSmtpRecipient = NewEdit(box, QStringLiteral("edSmtpRecipient"));
    cbPopBeforeSmtp =
        NewCheckBox(box, QStringLiteral("cbPopBeforeSmtp"),
                    QStringLiteral("Vor dem Versand den POP3-Server kontaktieren (\"POP before SMTP\")"));
    edPop3Host = NewEdit(box, QStringLiteral("edPop3Host"));
    edPop3User = NewEdit(box, QStringLiteral("edPop3User"));
    edPop3Password = NewEdit(box, QStringLiteral("edPop3Password"));
    edPop3Password->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the desktop style would draw.
    edPop3Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    AddRow(form, QStringLiteral("SMTP-Mailserver:"), edSmtpHost);
    AddRow(form, QStringLiteral("Absender:"), edSmtpSender);
    AddRow(form, QStringLiteral("Empfänger:"), edSmtpRecipient);
    form->addRow(cbPopBeforeSmtp);
    AddRow(form, QStringLiteral("POP3-Mailserver:"), edPop3Host);
    AddRow(form, QStringLiteral("Benutzername:"), edPop3User);
    AddRow(form, QStringLiteral("Passwort:"), edPop3Password);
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

bool TwVelmorCronSettings::Execute() {
    SettingsToControls();
    if (!ExecuteConfirmed(this))
        return false;
    ControlsToSettings();
    return true;
}

void TwVelmorCronSettings::SettingsToControls() {
    edMaxLogLines->setValue(FSettings.MaxLogLines);
    edSmtpHost->setText(ToQString(FSettings.SmtpHost));
    edSmtpSender->setText(ToQString(FSettings.SmtpSender));
    edSmtpRecipient->setText(ToQString(FSettings.SmtpRecipient));
    cbPopBeforeSmtp->setChecked(FSettings.PopBeforeSmtp);
    edPop3Host->setText(ToQString(FSettings.Pop3Host));
    edPop3User->setText(ToQString(FSettings.Pop3User));
    edPop3Password->setText(ToQString(UnscrambleFromHex(FSettings.Pop3Password)));
    cbSendCrashReport->setChecked(FSettings.SendCrashReport);
    cbRestartAfterCrash->setChecked(FSettings.RestartAfterCrash);
    cbPopBeforeSmtpClick();
}

void TwVelmorCronSettings::ControlsToSettings() {
    FSettings.MaxLogLines = edMaxLogLines->value();
    FSettings.SmtpHost = ToStdString(edSmtpHost->text());
    FSettings.SmtpSender = ToStdString(edSmtpSender->text());
    FSettings.SmtpRecipient = ToStdString(edSmtpRecipient->text());
    FSettings.PopBeforeSmtp = cbPopBeforeSmtp->isChecked();
    FSettings.Pop3Host = ToStdString(edPop3Host->text());
    FSettings.Pop3User = ToStdString(edPop3User->text());
    FSettings.Pop3Password = ScrambleToHex(ToStdString(edPop3Password->text()));
    FSettings.SendCrashReport = cbSendCrashReport->isChecked();
    FSettings.RestartAfterCrash = cbRestartAfterCrash->isChecked();
}

void TwVelmorCronSettings::cbPopBeforeSmtpClick() {
    const bool pop = cbPopBeforeSmtp->isChecked();
    for (QLineEdit* edit : {edPop3Host, edPop3User, edPop3Password})
        edit->setEnabled(pop);
}

} // namespace vmc
