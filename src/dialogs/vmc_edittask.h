// The first page of the job editor: the program, how it is started and how its run is supervised.
#pragma once

#include "vmc_jobs.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vmc {

class TvmOpenDialog;

class TTaskPage : public QWidget {
    Q_OBJECT
public:
    explicit TTaskPage(QWidget* parent);

    // Empty edits, every option off.
    void LoadNew();
    void LoadFrom(const TScheduledJob& job);
    void StoreTo(TScheduledJob& job);
    // The execution options group: which options may be combined, in the order they depend on each other.
    void UpdateExecutionOptions();
    void FocusFirstField();
    QString Title() const;
    QString Command() const;
    QString Directory() const;

signals:
    // The program or the working folder was changed.
    void ProgramChanged();

private slots:
    void btCommandClick();
    void btDirectoryClick();
    void cbFireAndForgetClick();
    void cbFireOnlyOnceClick();
    void cbFireOnlyOnceUsersClick();
    void cbMaxTimeoutClick();

private:
    void CreateProgramRows();
    void CreateOptionRows();
    QWidget* CreateUsersRow();
    QWidget* CreateTimeoutRow();
    void CreatePicker();

    QLineEdit* edTitle = nullptr;
    QLineEdit* edCommand = nullptr;
    QPushButton* btCommand = nullptr;
    QLineEdit* edDirectory = nullptr;
    QPushButton* btDirectory = nullptr;
    QLineEdit* edParameters = nullptr;
    QCheckBox* cbHidden = nullptr;
    QCheckBox* cbFireAndForget = nullptr;
    QCheckBox* cbFireOnlyOnce = nullptr;
    QCheckBox* cbFireOnlyOnceUsers = nullptr;
    QLineEdit* edFireOnlyOnceUsers = nullptr;
    QLabel* txFireOnlyOnceUsers = nullptr;
    QCheckBox* cbMaxTimeout = nullptr;
    QSpinBox* edMaxTimeout = nullptr;
    QLabel* txMaxTimeout = nullptr;
    QCheckBox* cbKillProcess = nullptr;
    QCheckBox* cbDeactivateOnError = nullptr;
    QCheckBox* cbHaltServerOnError = nullptr;
    TvmOpenDialog* odCommand = nullptr;
};

} // namespace vmc
