/*
 * Checks the job list view through its model: the texts, colours and fonts a job's state gives its
 * row, and the order of rows after header clicks, sort calls and changes to the list. The tests
 * put jobs into the fixture's storage and then have the view build or refresh its rows from there.
 * Cases that differ only in their data stand in tables for parameterised tests, and two of these
 * tables take the test's name from the case.
 */
#include "lists_fixture.h"
#include "vmc_jobicons.h"
#include "vmc_joblist.h"
#include "vmc_titleorder.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <functional>
#include <optional>
#include <vector>

namespace vmc::test {
namespace {

// Row backgrounds: red for a running job, grey for a suspended one, green for an active one that
// waits, blue for an inactive one.
const QColor LightRed(255, 204, 204);
const QColor LightGrey(238, 238, 238);
const QColor LightGreen(204, 255, 204);
const QColor LightBlue(238, 238, 255);

TDateTime Today(int hour, int minute) {
    return EncodeDateTime(FixtureYear, FixtureMonth, FixtureDay, hour, minute, 0);
}

class JobListTest : public ListsTest {
protected:
    // Clicks need a header that is laid out, so tests that press on it must call this first. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void Show() {
        FView.resize(700, 300);
        FView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    }
    QStringList Titles() const {
        QStringList titles;
        for (int row = 0; row < FView.model()->rowCount(); ++row)
            titles << CellText(FView, row, 0);
        return titles;
    }
    // Job list and rows built from titles, in this order.
    void Build(const QStringList& titles) {
        // All jobs get the same time, 20:00, so a sort by next run sees ties unless a test changes
        // one of them.
        for (const QString& title : titles)
            AddJob(title.toStdString(), Today(20, 0));
        FView.Rebuild();
    }

    // The view refers to the storage of the base class, which is built before it and destroyed
    // after it.
    TJobListView FView{FStorage};
};

// ---- texts, colours and fonts ----

struct TStateCase {
    const char* Name;
    // Runs on an active job with a single run at 16:00, before the row is built, and changes only
    // what the case needs.
    std::function<void(TScheduledJob&)> Setup;
    bool Running;
    std::optional<QString> NextRun; // not checked when empty
    QString LastRun;
    QColor Color;
    bool Bold;
    bool Italic;
};

class JobStateTest : public JobListTest, public ::testing::WithParamInterface<TStateCase> {};

// With a maxTimeOut of 30 a running job shows its start and its limit, "14:00 -> 14:30:00"; with
// 0, or when idle, it shows the start alone.
void RanAt1400(TScheduledJob& job, int maxTimeOut) {
    job.Frequency = frWeekly;
    job.WeekDays = TWeekDays{wdMonday};
    job.SetLastRun(Today(14, 0));
    job.MaxTimeOut = maxTimeOut;
}

void Suspend(TScheduledJob& job) {
    job.FSuspended = true;
}

void Deactivate(TScheduledJob& job) {
    job.Active = false;
}

void SuspendAndDeactivate(TScheduledJob& job) {
    Suspend(job);
    Deactivate(job);
}

// The wait counts from the program start at 09:30: 15 minutes give 09:45:00, and 900 minutes,
// which are 15 hours, give 00:30:00 on the next day.
void StartUpAfter(TScheduledJob& job, int minutes) {
    job.Frequency = frStartUp;
    job.StartupWaitMinutes = minutes;
}

TEST_P(JobStateTest, RowShowsTheJobsState) {
    const TStateCase& c = GetParam();
    TScheduledJob& job = AddJob("Sicherung", Today(16, 0));
    // The setup comes before the thread is created, so a running job can be suspended or inactive
    // at the same time.
    c.Setup(job);
    if (c.Running)
        MarkRunning(job);
    FView.Rebuild();

    EXPECT_EQ(CellText(FView, 0, 0), "Sicherung");
    if (c.NextRun) {
        EXPECT_EQ(CellText(FView, 0, 2), *c.NextRun);
    }
    EXPECT_EQ(CellText(FView, 0, 3), c.LastRun);
    // The background must be the same across the whole row; the font is checked on column 1 alone.
    for (int column = 0; column < FView.ColumnCount(); ++column)
        EXPECT_EQ(CellData(FView, 0, column, Qt::BackgroundRole).value<QColor>(), c.Color) << column;
    const QFont font = CellData(FView, 0, 1, Qt::FontRole).value<QFont>();
    EXPECT_EQ(font.bold(), c.Bold);
    EXPECT_EQ(font.italic(), c.Italic);
}

// The cases fix which state wins. Running beats suspended and inactive in text, colour and font.
// Suspended beats inactive in text and colour, but an inactive job keeps its italic font even
// then. The idle weekly job leaves its next run unchecked.
INSTANTIATE_TEST_SUITE_P(
    States, JobStateTest,
    ::testing::Values(
        TStateCase{"ActiveOnce", [](TScheduledJob&) {}, false, "16:00", "", LightGreen, false, false},
        TStateCase{"RunningWithMaxTimeOut", [](TScheduledJob& j) { RanAt1400(j, 30); }, true,
                   "(wird ausgeführt)", "14:00 -> 14:30:00", LightRed, true, false},
        TStateCase{"RunningWithoutMaxTimeOut", [](TScheduledJob& j) { RanAt1400(j, 0); }, true,
                   "(wird ausgeführt)", "14:00", LightRed, true, false},
        TStateCase{"RunningSuspended", Suspend, true, "(wird ausgeführt)", "", LightRed, true, false},
        TStateCase{"RunningInactive", Deactivate, true, "(wird ausgeführt)", "", LightRed, true, false},
        TStateCase{"IdleWithMaxTimeOut", [](TScheduledJob& j) { RanAt1400(j, 30); }, false, std::nullopt,
                   "14:00", LightGreen, false, false},
        TStateCase{"SuspendedActive", Suspend, false, "(ausgesetzt)", "", LightGrey, false, false},
        TStateCase{"SuspendedInactive", SuspendAndDeactivate, false, "(ausgesetzt)", "", LightGrey, false,
                   true},
        TStateCase{"Inactive", Deactivate, false, "(inaktiv)", "", LightBlue, false, true},
        TStateCase{"StartUp", [](TScheduledJob& j) { StartUpAfter(j, 15); }, false, "09:45:00", "",
                   LightGreen, false, false},
        TStateCase{"StartUpDueAfterMidnight", [](TScheduledJob& j) { StartUpAfter(j, 900); }, false,
                   "00:30:00", "", LightGreen, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- sorting ----

enum TClick { L0, L1, L2, L3, R0, R2, M0, M2 };

struct THeaderCase {
    const char* Name;
    std::vector<TClick> Clicks;
    // -1 stands for no sort column, which shows the jobs in file order.
    int SortColumn;
    bool Descending;
    QStringList Order;
};

// File order; sorted by name: Alpha = ALPHA (a-z folded, equal titles keep their order), ..., Äpfel after Z.
const QStringList FileOrder = {"beta", "Äpfel", "Alpha", "zulu", "ALPHA", "Zebra"};
const QStringList ByName = {"Alpha", "ALPHA", "beta", "Zebra", "zulu", "Äpfel"};
// This is not ByName read backwards: "Alpha" stays before "ALPHA", because rows that compare as
// equal keep their order in a descending sort too.
const QStringList ByNameDescending = {"Äpfel", "zulu", "Zebra", "beta", "Alpha", "ALPHA"};

class HeaderClickTest : public JobListTest, public ::testing::WithParamInterface<THeaderCase> {
public:
    void Press(TClick click) {
        // R2 and M2 fall through to the last branch, as does L2, and give column 2.
        const int column = click == L0 || click == R0 || click == M0 ? 0
                           : click == L1                             ? 1
                           : click == L3                             ? 3
                                                                     : 2;
        // The comparisons rest on the order of the enumerators: left clicks up to L3, then right
        // clicks up to R2, then middle clicks. A new one must be put into its group.
        const Qt::MouseButton button = click <= L3   ? Qt::LeftButton
                                       : click <= R2 ? Qt::RightButton
                                                     : Qt::MiddleButton;
        ClickHeader(FView, column, button);
    }
};

TEST_P(HeaderClickTest, ClicksSetSortColumnAndDirection) {
    const THeaderCase& c = GetParam();
    Build(FileOrder);
    // Index 1 is the position in the job list, not a row. At 15:00 against 20:00 for the others,
    // this job is the only one that a sort by next run can tell apart.
    FStorage.JobList().Items(1)->DateTime = Today(15, 0); // "Äpfel" runs first
    Show();
    for (TClick click : c.Clicks)
        Press(click);

    EXPECT_EQ(FView.SortColumn(), c.SortColumn);
    EXPECT_EQ(FView.SortDescending(), c.Descending);
    EXPECT_EQ(Titles(), c.Order);
    EXPECT_EQ(FView.header()->sortIndicatorSection(), c.SortColumn);
    // Without a sort column the direction of the indicator has no meaning, so it is left
    // unchecked.
    if (c.SortColumn >= 0) {
        EXPECT_EQ(FView.header()->sortIndicatorOrder(),
                  c.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

// In the case that goes from column 0 to column 2 the descending direction stays. "Äpfel" with its
// 15:00 moves from first to last, and the five jobs at 20:00 keep the order the name sort gave
// them, not the file order. A right click on any column drops both the sort column and the
// direction.
INSTANTIATE_TEST_SUITE_P(
    Header, HeaderClickTest,
    ::testing::Values(THeaderCase{"NoClick", {}, -1, false, FileOrder},
                      THeaderCase{"LeftOnColumn", {L0}, 0, false, ByName},
                      THeaderCase{"LeftOnSortColumnReverses", {L0, L0}, 0, true, ByNameDescending},
                      THeaderCase{"LeftTwiceMoreRestoresDirection", {L0, L0, L0}, 0, false, ByName},
                      THeaderCase{"LeftOnOtherColumnKeepsDirection",
                                  {L0, L0, L2},
                                  2,
                                  true,
                                  {"zulu", "Zebra", "beta", "Alpha", "ALPHA", "Äpfel"}},
                      THeaderCase{"RightRestoresFileOrder", {L0, L0, R2}, -1, false, FileOrder},
                      THeaderCase{"RightOnSortColumn", {L3, R0}, -1, false, FileOrder},
                      THeaderCase{"MiddleDoesNothing", {L0, L0, M0, M2}, 0, true, ByNameDescending},
                      THeaderCase{"MiddleAloneDoesNothing", {M0}, -1, false, FileOrder}),
    [](const auto& info) { return std::string(info.param.Name); });

// The inactive job comes first although its 16:00 lies between the others, so its time does not
// count. The suspended job is still placed by its 18:00, between 15:00 and 22:00.
TEST_F(JobListTest, NextRunSortPutsInactiveJobsFirst) {
    AddJob("spät", Today(22, 0));
    AddJob("aus", Today(16, 0)).Active = false;
    AddJob("früh", Today(15, 0));
    AddJob("ausgesetzt", Today(18, 0)).FSuspended = true;
    FView.Rebuild();
    FView.SetSortColumn(2);
    EXPECT_EQ(Titles(), (QStringList{"aus", "früh", "ausgesetzt", "spät"}));
    FView.SetSortDescending(true);
    EXPECT_EQ(Titles(), (QStringList{"spät", "ausgesetzt", "früh", "aus"}));
}

TEST_F(JobListTest, LastRunSortComparesLastRuns) {
    AddJob("nie");
    TScheduledJob& gestern = AddJob("gestern");
    gestern.Frequency = frDaily;
    // One less is one day earlier. The clock time 10:00 is later than the 09:00 of the other job,
    // so the test fails if the sort looks at the time of day alone.
    gestern.SetLastRun(Today(10, 0) - 1);
    TScheduledJob& heute = AddJob("heute");
    heute.Frequency = frDaily;
    heute.SetLastRun(Today(9, 0));
    FView.Rebuild();
    FView.SetSortColumn(3);
    // A job that has never run sorts before every job that has.
    EXPECT_EQ(Titles(), (QStringList{"nie", "gestern", "heute"}));
}

TEST_F(JobListTest, SortsOnlyOnSortEvents) {
    Build({"b", "c", "a"});
    FView.SetSortColumn(0);
    ASSERT_EQ(Titles(), (QStringList{"a", "b", "c"}));

    // Index 2 of the job list is the job "a", which the sort has put into row 0. Repaint shows its
    // new title in that row and moves nothing.
    FStorage.JobList().Items(2)->Title = "z"; // a run or an edit changes what the row shows
    FView.Repaint();
    EXPECT_EQ(Titles(), (QStringList{"z", "b", "c"}));

    AddJob("bb");
    FView.AddJobRow();
    // Adding a row is a sort event, so the "z" left in row 0 now goes to its place as well.
    EXPECT_EQ(Titles(), (QStringList{"b", "bb", "c", "z"}));
    // The added row does not become the selected one.
    EXPECT_EQ(FView.SelectedJobIndex(), -1);

    FView.BeginUpdate();
    // The job "b" stands in row 0 and stays there as "zz", and the new "a" is appended at the end;
    // the sort put off by BeginUpdate is made up for in EndUpdate.
    FStorage.JobList().Items(0)->Title = "zz";
    AddJob("a");
    FView.AddJobRow();
    EXPECT_EQ(Titles(), (QStringList{"zz", "bb", "c", "z", "a"})); // no sorting inside an update
    FView.EndUpdate();
    EXPECT_EQ(Titles(), (QStringList{"a", "bb", "c", "z", "zz"}));
}

TEST_F(JobListTest, RebuildSortsByTheRestoredSortState) {
    // The sort state is set while the list is still empty and must survive until the rows are
    // built.
    FView.SetSortColumn(0);
    FView.SetSortDescending(true);
    Build({"b", "c", "a"});
    EXPECT_EQ(Titles(), (QStringList{"c", "b", "a"}));
    // SelectJob takes an index of the job list: 2 is "a", which the descending order also puts
    // into row 2.
    FView.SelectJob(2);
    EXPECT_EQ(FView.FocusedRow(), 2);
    // An ASSERT, because the next check follows the pointer.
    ASSERT_NE(FView.SelectedJob(), nullptr);
    EXPECT_EQ(FView.SelectedJob()->Title, "a");
}

struct TClampCase {
    int Requested;
    int Expected;
};

class SortColumnClampTest : public JobListTest, public ::testing::WithParamInterface<TClampCase> {};

// Column numbers beyond the last column, 3, become 3, and those below -1 become -1, which means
// unsorted.
TEST_P(SortColumnClampTest, ColumnIsClamped) {
    FView.SetSortColumn(GetParam().Requested);
    EXPECT_EQ(FView.SortColumn(), GetParam().Expected);
}

// The limits themselves must pass unchanged, and the extreme values of int must not overflow on
// the way.
INSTANTIATE_TEST_SUITE_P(Clamp, SortColumnClampTest,
                         ::testing::Values(TClampCase{7, 3}, TClampCase{3, 3}, TClampCase{0, 0},
                                           TClampCase{-1, -1}, TClampCase{-5, -1}, TClampCase{INT_MIN, -1},
                                           TClampCase{INT_MAX, 3}));

} // namespace
} // namespace vmc::test
