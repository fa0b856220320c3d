// A status mailer without a window: data folder and event log in a temporary folder, a clock that
// stands still, and a job whose mails go to the test's SMTP server.
#pragma once

#include "mail_servers.h"
#include "vmc_clock.h"
#include "vmc_eventlog.h"
#include "vmc_jobs.h"
#include "vmc_statusmailer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vmc::test {

using TEntry = std::pair<TLogKind, QString>;

// Points the program file into the folder, so the data folder and the log file are there.
std::string UseProgramFileIn(const QTemporaryDir& dir);

class MailTest : public ::testing::Test {
protected:
    ~MailTest() override;
    void SetUp() override;

    std::string Path(const std::string& name) const;
    // A job titled "Sicherung" that started on 5 March 2024 at 14:07:09, with both mails enabled and sent
    // from backup@example.org to admin@example.org.
    TScheduledJob& NewJob();
    // Waits until every queued mail has had its attempt.
    bool WaitForMails();
    std::vector<TEntry> Entries() const;

    QTemporaryDir FDir;
    std::string FProgramFile{UseProgramFileIn(FDir)};
    TManualClock FClock{EncodeDateTime(2024, 3, 5, 14, 9, 0)};
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    TEventLog FLog{[this] { return FStorage.MaxLogLines; }};
    TStatusMailer FMailer{FStorage, FLog};
};

} // namespace vmc::test
