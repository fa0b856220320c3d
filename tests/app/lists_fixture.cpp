/*
 * Gives the list tests a program path inside FDir, a program start at 09:30 on the fixture's day,
 * and helpers to add jobs, read cells and click headers. The program path is global state, so the
 * destructor resets it for the next test.
 */
#include "lists_fixture.h"

#include "vmc_paths.h"

#include <QHeaderView>
#include <QTest>

namespace vmc::test {

ListsTest::ListsTest() {
    SetProgramFileForTests(FDir.path().toStdString() + "/velmorCron");
    SetProgramStartTime(EncodeDateTime(FixtureYear, FixtureMonth, FixtureDay, 9, 30, 0));
}

ListsTest::~ListsTest() {
    SetProgramFileForTests({});
}

// The job is active with a single run at the moment given; tests alter the returned job for other
// cases.
TScheduledJob& ListsTest::AddJob(const std::string& title, TDateTime when) {
    TScheduledJob& job = *FStorage.JobList().Add();
    job.Title = title;
    job.Active = true;
    job.Frequency = frOnce;
    job.DateTime = when;
    return job;
}

void ListsTest::MarkRunning(TScheduledJob& job) {
    // The thread is created but not run, which is enough for the job to count as running.
    FEngine.CreateJobThread(job);
}

QString ListsTest::CellText(const QTreeView& view, int row, int column) {
    return CellData(view, row, column, Qt::DisplayRole).toString();
}

QVariant ListsTest::CellData(const QTreeView& view, int row, int column, int role) {
    return view.model()->index(row, column).data(role);
}

QPoint ListsTest::SectionCentre(const QTreeView& view, int column) {
    const QHeaderView* header = view.header();
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2};
}

void ListsTest::ClickHeader(QTreeView& view, int column, Qt::MouseButton button) {
    // The click goes to the header's viewport, whose coordinates SectionCentre uses: a section at
    // 100 that is 80 wide is hit at 140.
    QTest::mouseClick(view.header()->viewport(), button, {}, SectionCentre(view, column));
}

} // namespace vmc::test
