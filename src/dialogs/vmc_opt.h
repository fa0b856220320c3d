// The program settings dialog: log length, mail server, behaviour after a crash.
#pragma once

#include "vl_dialog.h"
#include "vmc_jobs.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace vmc {

class TwVelmorCronSettings : public TvmDialog {
    Q_OBJECT
public:
    TwVelmorCronSettings(QWidget* parent, TJobStorage& settings);

    // Shows the settings; on "Ok" writes them back and returns true.
    bool Execute();

private slots:
    void cbPopBeforeSmtpClick();

private:
    void CreateSettingsPage();
    void CreateMailPage();
    void CreateErrorPage();
    void SettingsToControls();
    void ControlsToSettings();

    TJobStorage& FSettings;
    QTabWidget* pcSettings = nullptr;
    QSpinBox* edMaxLogLines = nullptr;
    QLineEdit* edSmtpHost = nullptr;
    QLineEdit* edSmtpSender = nullptr;
    QLineEdit* edSmtpRecipient = nullptr;
    QCheckBox* cbPopBeforeSmtp = nullptr;
    QLineEdit* edPop3Host = nullptr;
    QLineEdit* edPop3User = nullptr;
    QLineEdit* edPop3Password = nullptr;
    QCheckBox* cbSendCrashReport = nullptr;
    QCheckBox* cbRestartAfterCrash = nullptr;
};

} // namespace vmc
