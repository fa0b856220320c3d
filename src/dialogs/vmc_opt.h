// The program settings dialog: log length, run history, runs made up, start at log-in, mail server,
// behaviour after a crash.
#pragma once

#include "vl_dialog.h"
#include "vmc_autostart.h"
#include "vmc_eventlog.h"
#include "vmc_jobs.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace vmc {

class TMailTransport;
class TPasswordKeeper;
struct TMailAttempt;
struct TKeyringAnswer;

class TwVelmorCronSettings : public TvmDialog {
    Q_OBJECT
public:
    TwVelmorCronSettings(QWidget* parent, TJobStorage& settings);

    // Shows the settings; on "Ok" writes them back and returns true.
    bool Execute();
    // A test mail went out while the dialog was open.
    bool TestMailSent() const { return FTestMailSent; }

    ~TwVelmorCronSettings() override;

    // The Secret Service reference the passwords had before "Ok" replaced them; empty when they were
    // not replaced or had none.
    const std::string& ReplacedPasswordRef() const { return FReplacedPasswordRef; }

private slots:
    void cbPopBeforeSmtpClick();
    void cbSmtpAuthClick();
    void btTestMailClick();
    void btTestMailDetailsClick();
    void btSmtpCaFileClick();
    void cbStartAtLoginClick();

private:
    void TestMailLogEntry(TLogKind kind, const QString& text);
    void TestMailFinished(const TMailAttempt& attempt);
    void CreateSettingsPage();
    void CreateHistoryBox(QWidget* page);
    void CreateCatchUpBox(QWidget* page);
    void CreateStartBox(QWidget* page);
    void ApplyAutostart();
    void CreateMailPage();
    QWidget* NewCaFileRow(QWidget* parent);
    void ShowTestMailResult(const QString& summary, const QString& whole);
    void CreateErrorPage();
    void SettingsToControls();
    void ControlsToSettings();
    void ShowPasswordPlace();
    void SetPasswordPlace(const QString& text);
    bool PasswordsEdited() const;
    void KeyringRead(const TKeyringAnswer& answer);
    void KeyringChecked(const TKeyringAnswer& answer);

    TJobStorage& FSettings;
    QTabWidget* pcSettings = nullptr;
    QSpinBox* edMaxLogLines = nullptr;
    QSpinBox* edHistoryDays = nullptr;
    QCheckBox* cbNotifyOnFailure = nullptr;
    QSpinBox* edCatchUpSpacing = nullptr;
    QCheckBox* cbStartAtLogin = nullptr;
    QCheckBox* cbSchedulerAtLogin = nullptr;
    // What the autostart entry said when the dialog opened; only a change is written.
    TAutostart FAutostartShown;
    QLineEdit* edSmtpHost = nullptr;
    QLineEdit* edSmtpSender = nullptr;
    QLineEdit* edSmtpRecipient = nullptr;
    QComboBox* cbSmtpEncryption = nullptr;
    QLineEdit* edSmtpCaFile = nullptr;
    QPushButton* btSmtpCaFile = nullptr;
    QCheckBox* cbSmtpAuth = nullptr;
    QLineEdit* edSmtpUser = nullptr;
    QLineEdit* edSmtpPassword = nullptr;
    QCheckBox* cbPopBeforeSmtp = nullptr;
    QLineEdit* edPop3Host = nullptr;
    QLineEdit* edPop3User = nullptr;
    QLineEdit* edPop3Password = nullptr;
    QLabel* txPasswordPlace = nullptr; // whether the keyring or the job file holds the passwords
    QCheckBox* cbSendCrashReport = nullptr;
    QCheckBox* cbRestartAfterCrash = nullptr;
    QPushButton* btTestMail = nullptr;
    QLabel* txTestMail = nullptr;
    QPushButton* btTestMailDetails = nullptr;
    // Made at the first test mail; sends on its own thread, so the dialog never waits for a server.
    std::unique_ptr<TMailTransport> FTestMail;
    QString FTestMailError;
    QString FTestMailResult; // the whole result, which the label shows in short
    bool FTestMailSent = false;
    // Asks the Secret Service aside; its answers after the dialog's end are dropped.
    std::unique_ptr<TPasswordKeeper> FKeyring;
    std::string FReplacedPasswordRef;
};

} // namespace vmc
