/*
 * Collects the warnings of Qt's item model tester so that they can fail a test, and gives the list
 * tests helpers to add jobs, read cells and click headers. WatchModel diverts Qt's messages and
 * TearDown gives them back. The handler and the recorded faults are shared by the whole process,
 * so both are reset after each test.
 */
#include "lists_fixture.h"

#include "vmc_paths.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>

namespace vmc::test {
namespace {

// What the model tester found wrong while it watched; its findings come as warnings of its own category,
// which a GoogleTest body would otherwise never see.
QStringList ModelFaults;
// Also tells whether the diversion is active: null means that RecordModelFault is not installed.
QtMessageHandler OtherMessages = nullptr;

void RecordModelFault(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (qstrcmp(context.category, "qt.modeltest") == 0 && type != QtDebugMsg)
        ModelFaults << message;
    else
        OtherMessages(type, context, message);
}

} // namespace

ListsTest::ListsTest() {
    SetProgramFileForTests(FDir.path().toStdString() + "/velmorCron");
    // The start lies before the fixture's clock of 14:05, so a start-up job with a wait of 15
    // minutes is due at 09:45.
    SetProgramStartTime(EncodeDateTime(FixtureYear, FixtureMonth, FixtureDay, 9, 30, 0));
}

ListsTest::~ListsTest() {
    SetProgramFileForTests({});
}

void ListsTest::TearDown() {
    if (OtherMessages) {
        qInstallMessageHandler(OtherMessages);
        OtherMessages = nullptr;
    }
    EXPECT_EQ(ModelFaults, QStringList());
    ModelFaults.clear();
}

void ListsTest::WatchModel(QAbstractItemModel* model) {
    // Installing twice would return RecordModelFault itself as the earlier handler, and passing a
    // message on would then recurse without end.
    if (!OtherMessages)
        OtherMessages = qInstallMessageHandler(RecordModelFault);
    // A child of the model, so that it goes with the model.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning, model);
}

TScheduledJob& ListsTest::AddJob(const std::string& title, TDateTime when) {
    TScheduledJob& job = *FStorage.JobList().Add();
    job.Title = title;
    job.Active = true;
    job.Frequency = frOnce;
    job.DateTime = when;
    return job;
}

void ListsTest::MarkRunning(TScheduledJob& job) {
    FEngine.CreateJobThread(job);
}

QString ListsTest::CellText(const QTreeView& view, int row, int column) {
    return CellData(view, row, column, Qt::DisplayRole).toString();
}

QVariant ListsTest::CellData(const QTreeView& view, int row, int column, int role) {
    // The row is the one shown, which differs from the job's index once the list is sorted.
    return view.model()->index(row, column).data(role);
}

QPoint ListsTest::SectionCentre(const QTreeView& view, int column) {
    const QHeaderView* header = view.header();
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2};
}

void ListsTest::ClickHeader(QTreeView& view, int column, Qt::MouseButton button) {
    // The viewport receives a scroll area's mouse events, and SectionCentre gives its point in the
    // same coordinates.
    QTest::mouseClick(view.header()->viewport(), button, {}, SectionCentre(view, column));
}

} // namespace vmc::test
