// A job editor opened on a job list with fixed program settings, at a fixed moment.
#pragma once

#include "dialog_driver.h"
#include "vl_fodlg.h"
#include "vmc_clock.h"
#include "vmc_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>

#include <memory>

namespace vmc::test {

class EditorTest : public ::testing::Test {
protected:
    static constexpr const char* Recipient = "admin@example.org";
    static constexpr const char* Sender = "cron@example.org";

    void SetUp() override {
        TvmPickerAnswers::Clear();
        FStorage.SmtpRecipient = Recipient;
        FStorage.SmtpSender = Sender;
        FDialog = std::make_unique<TwVelmorCronEdit>(nullptr, FStorage);
    }
    void TearDown() override {
        EXPECT_EQ(TvmPickerAnswers::Pending(), 0) << "a queued picker answer was not used";
        TvmPickerAnswers::Clear();
    }

    // Each opening gets a dialog of its own, as the main window does it.
    void Reopen() { FDialog = std::make_unique<TwVelmorCronEdit>(nullptr, FStorage); }

    template <class T> T* Ctl(const char* name) { return Find<T>(FDialog.get(), name); }
    QCheckBox* Box(const char* name) { return Ctl<QCheckBox>(name); }
    QLineEdit* Edit(const char* name) { return Ctl<QLineEdit>(name); }

    bool OpenNew(const std::function<void()>& drive, TClose close = clOk) {
        return RunDialog(
            FDialog.get(), [&] { return FDialog->NewJob(Jobs()); }, drive, close);
    }
    bool OpenEdit(TScheduledJob& job, const std::function<void()>& drive, TClose close = clOk) {
        return RunDialog(
            FDialog.get(), [&] { return FDialog->EditJob(job); }, drive, close);
    }
    // A job in the list, filled by the caller.
    TScheduledJob& AddJob() { return *Jobs().Add(); }
    TJobList& Jobs() { return FStorage.JobList(); }

    TManualClock FClock{EncodeDateTime(2007, 3, 5, 14, 30, 15, 250)};
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    std::unique_ptr<TwVelmorCronEdit> FDialog;
};

} // namespace vmc::test
