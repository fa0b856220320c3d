// The two lists over a real job storage, event log and engine in a temporary folder, on a clock that
// stands still. Each list's model is watched by QAbstractItemModelTester while the test runs.
#pragma once

#include "vmc_clock.h"
#include "vmc_eventlog.h"
#include "vmc_jobengine.h"
#include "vmc_jobs.h"

#include <QAbstractItemModel>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace vmc::test {

// Thursday, 5 March 2026, 14:05:00.
inline constexpr int FixtureYear = 2026, FixtureMonth = 3, FixtureDay = 5;

class ListsTest : public ::testing::Test {
protected:
    ListsTest();
    ~ListsTest() override;
    // Fails the test when the watched model broke a rule of Qt's item models.
    void TearDown() override;

    // Watches model with QAbstractItemModelTester from now on, as long as the model lives.
    static void WatchModel(QAbstractItemModel* model);

    // An active job that runs once at when (0: never) and has never run.
    TScheduledJob& AddJob(const std::string& title, TDateTime when = 0);
    // The job counts as running from now on, as it does once a run object exists for it.
    void MarkRunning(TScheduledJob& job);

    static QString CellText(const QTreeView& view, int row, int column);
    static QVariant CellData(const QTreeView& view, int row, int column, int role);
    // The middle of a header section, in the header's viewport.
    static QPoint SectionCentre(const QTreeView& view, int column);
    static void ClickHeader(QTreeView& view, int column, Qt::MouseButton button);

    QTemporaryDir FDir;
    TManualClock FClock{EncodeDateTime(FixtureYear, FixtureMonth, FixtureDay, 14, 5, 0)};
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    TEventLog FLog{[this] { return FStorage.MaxLogLines; }};
    TJobEngine FEngine{FLog};
};

} // namespace vmc::test
