/*
 * Tests the job list against a real storage, scheduler and run history, with the clock standing
 * still at 14:05. A test puts jobs into the storage first and then tells the view, through
 * Rebuild, AddJobRow or DeleteJobRow, because the view does not notice changes to the storage by
 * itself. The checks then read texts, colours, fonts and icons back through the model, row by row
 * in the order shown. Job indices count in storage order and rows in display order, so the two
 * differ as soon as a sort column is set. Tests that click, press keys or ask for tool tips show
 * the window first, since they need laid-out geometry.
 */
#include "case_name.h"
#include "lists_fixture.h"
#include "vmc_jobevents.h"
#include "vmc_jobicons.h"
#include "vmc_joblist.h"
#include "vmc_jobrows.h"
#include "vmc_runhistory.h"
#include "vmc_scheduler.h"
#include "vmc_titleorder.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <climits>
#include <functional>
#include <optional>
#include <vector>

namespace vmc::test {
namespace {

// The state colours both lists share, written out rather than taken from the code that draws them.
const QColor LightRed(255, 204, 204);
const QColor LightGrey(238, 238, 238);
const QColor LightGreen(204, 255, 204);
const QColor LightBlue(238, 238, 255);

// A moment on the fixture's day. The clock stands at 14:05, so Today(14, 0) is five minutes past
// and Today(16, 0) is still to come.
TDateTime Today(int hour, int minute) {
    return EncodeDateTime(FixtureYear, FixtureMonth, FixtureDay, hour, minute, 0);
}

class JobListTest : public ListsTest {
protected:
    // Watching starts while the list is still empty, so the tester also sees the first Rebuild.
    JobListTest() { WatchModel(FView.model()); }
    // The ASSERT leaves only this helper, not the test that called it: after a failure here the
    // test is marked failed but runs on.
    void Show() {
        FView.resize(700, 300);
        FView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    }
    // Reads the cells by row, so the result is the order on the screen and not that of the
    // storage.
    QStringList Titles() const {
        QStringList titles;
        for (int row = 0; row < FView.model()->rowCount(); ++row)
            titles << CellText(FView, row, 0);
        return titles;
    }
    // Job list and rows built from titles, in this order.
    void Build(const QStringList& titles) {
        // The jobs share one start time, 20:00, so a sort by next run finds them equal unless a
        // test changes one. A title's position in the list is also its job index.
        for (const QString& title : titles)
            AddJob(title.toStdString(), Today(20, 0));
        FView.Rebuild();
    }

    // The order of these members matters: the history reference and the view are both initialised
    // from the scheduler, and the view is destroyed before it.
    TScheduler FScheduler{FStorage};
    TRunHistory& FHistory{FScheduler.History()};
    TJobListView FView{FStorage, FScheduler};
};

// ---- texts, colours and fonts ----

struct TStateCase : TNamedCase {
    // Applied to an active one-time job due at 16:00, before it is marked as running and before
    // the rows are built.
    std::function<void(TScheduledJob&)> Setup;
    bool Running;
    std::optional<QString> NextRun; // not checked when empty
    QString LastRun;
    QColor Color;
    bool Bold;
    bool Italic;
};

class JobStateTest : public JobListTest, public ::testing::WithParamInterface<TStateCase> {};

// Monday is not the fixture's day, a Thursday, so the job has no further run today. With
// maxTimeOut 30 a running job's last-run cell reads "14:00 -> 14:30:00", with 0 just "14:00"; an
// idle job shows "14:00" even with a limit.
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

// The cases built on this count from 09:30: 15 minutes give 09:45:00, and 900 minutes, which are
// 15 hours, pass midnight and give 00:30:00.
void StartUpAfter(TScheduledJob& job, int minutes) {
    job.Frequency = frStartUp;
    job.StartupWaitMinutes = minutes;
}

TEST_P(JobStateTest, RowShowsTheJobsState) {
    const TStateCase& c = GetParam();
    TScheduledJob& job = AddJob("Sicherung", Today(16, 0));
    c.Setup(job);
    if (c.Running)
        MarkRunning(job);
    FView.Rebuild();

    EXPECT_EQ(CellText(FView, 0, 0), "Sicherung");
    // The weekly job that is not running leaves this empty, as its next run falls on another day.
    if (c.NextRun) {
        EXPECT_EQ(CellText(FView, 0, 2), *c.NextRun);
    }
    EXPECT_EQ(CellText(FView, 0, 3), c.LastRun);
    // The state colours the whole row, so every column must report it. The font is read from one
    // column only.
    for (int column = 0; column < FView.ColumnCount(); ++column)
        EXPECT_EQ(CellData(FView, 0, column, Qt::BackgroundRole).value<QColor>(), c.Color) << column;
    const QFont font = CellData(FView, 0, 1, Qt::FontRole).value<QFont>();
    EXPECT_EQ(font.bold(), c.Bold);
    EXPECT_EQ(font.italic(), c.Italic);
}

// The cases fix which state wins. Running beats suspended and inactive in text, colour and font:
// red, bold, not italic. Suspended beats inactive in text and colour, yet a job that is both still
// gets the italics of an inactive one.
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
                   "00:30:00", "", LightGreen, false, false},
        // A one-time job whose failed run is repeated shows the repetition, not "never".
        TStateCase{"OnceWithARepetition",
                   [](TScheduledJob& j) {
                       j.SetLastRun(Today(14, 0));
                       j.FSuspended = false;
                       // The repetition at 14:20 lies after the clock's 14:05 and takes the place
                       // of the job's own 16:00 in the cell.
                       j.FRetryDue = Today(14, 20);
                   },
                   false, "14:20 (Wiederholung)", "14:00", LightGreen, false, false},
        TStateCase{"ByEvent", [](TScheduledJob& j) { j.Frequency = frEvent; }, false, "bei Ereignis", "",
                   LightGreen, false, false},
        // An event came while the job could not start: the row says which one waits.
        TStateCase{"ByEventPending",
                   [](TScheduledJob& j) {
                       j.Frequency = frEvent;
                       // The pending text is shown as it stands, in brackets behind "bei
                       // Ereignis", so its own brackets end up nested in the expected cell.
                       j.FEventPending = "nach Aufgabe \"Abgleich\" (erfolgreich)";
                   },
                   false, "bei Ereignis (nach Aufgabe \"Abgleich\" (erfolgreich))", "", LightGreen, false,
                   false}),
    TCaseName());

// The schedule column names the predecessors by their titles now, and a deleted one as missing.
TEST_F(JobListTest, ScheduleOfAFollowerNamesItsPredecessors) {
    // This reference is used again after the next AddJob, so the storage must not move its jobs
    // when the list grows.
    TScheduledJob& backup = AddJob("Sicherung", Today(16, 0));
    TScheduledJob& report = AddJob("Bericht", Today(16, 0));
    report.Frequency = frEvent;
    // The link holds the predecessor's id, not its title. The title is looked up for the text,
    // which is why the cell can tell that the job is gone after the deletion.
    SetChainLinks(report.Events, {{backup.Id(), coSucceeded}});
    FView.Rebuild();
    EXPECT_EQ(CellText(FView, 1, 1), "nach Aufgabe \"Sicherung\" (erfolgreich)");
    // The reference to the deleted job must not be used from here on. The follower moves up from
    // index 1 to 0, hence row 0 in the next check.
    FStorage.JobList().Delete(backup.Index());
    FView.Rebuild();
    EXPECT_EQ(CellText(FView, 0, 1), "nach einer gelöschten Aufgabe (erfolgreich); Vorgänger fehlt");
}

// ---- sorting ----

enum TClick { L0, L1, L2, L3, R0, R2, M0, M2 };

struct THeaderCase : TNamedCase {
    std::vector<TClick> Clicks;
    int SortColumn;
    bool Descending;
    QStringList Order;
};

// File order; sorted by name: Alpha = ALPHA (a-z folded, equal titles keep their order), ..., Äpfel after Z.
const QStringList FileOrder = {"beta", "Äpfel", "Alpha", "zulu", "ALPHA", "Zebra"};
const QStringList ByName = {"Alpha", "ALPHA", "beta", "Zebra", "zulu", "Äpfel"};
// Not simply the reverse of ByName: Alpha and ALPHA count as equal and keep their file order in
// both directions.
const QStringList ByNameDescending = {"Äpfel", "zulu", "Zebra", "beta", "Alpha", "ALPHA"};

class HeaderClickTest : public JobListTest, public ::testing::WithParamInterface<THeaderCase> {
public:
    void Press(TClick click) {
        // L2, R2 and M2 fall through to column 2. A new click value for another column needs its
        // own branch here, or it would press column 2 unnoticed.
        const int column = click == L0 || click == R0 || click == M0 ? 0
                           : click == L1                             ? 1
                           : click == L3                             ? 3
                                                                     : 2;
        // The comparisons rely on the enumerators being grouped by button: left up to L3, right up
        // to R2, then middle. A value inserted elsewhere would press the wrong button.
        const Qt::MouseButton button = click <= L3   ? Qt::LeftButton
                                       : click <= R2 ? Qt::RightButton
                                                     : Qt::MiddleButton;
        ClickHeader(FView, column, button);
    }
};

TEST_P(HeaderClickTest, ClicksSetSortColumnAndDirection) {
    const THeaderCase& c = GetParam();
    Build(FileOrder);
    // The other five jobs stay at 20:00 and tie in the next-run column, so that sort shows both
    // where the early job goes and what happens to equal rows.
    FStorage.JobList().Items(1)->DateTime = Today(15, 0); // "Äpfel" runs first
    Show();
    for (TClick click : c.Clicks)
        Press(click);

    EXPECT_EQ(FView.SortColumn(), c.SortColumn);
    EXPECT_EQ(FView.SortDescending(), c.Descending);
    EXPECT_EQ(Titles(), c.Order);
    EXPECT_EQ(FView.header()->sortIndicatorSection(), c.SortColumn);
    // Without a sort column the indicator's direction means nothing and is not compared.
    if (c.SortColumn >= 0) {
        EXPECT_EQ(FView.header()->sortIndicatorOrder(),
                  c.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

// Left clicks sort and, on the sort column, reverse; a right click on any of the tried columns
// returns to file order. In the case {L0, L0, L2} the descending direction carries over to the
// next-run column: the job at 15:00 goes last, and the five at 20:00 keep the order they had from
// the name sort, not their file order.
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
    TCaseName());

// The suspended job is sorted by its time, 18:00, between 15:00 and 22:00, although its cell shows
// no time. Only the inactive one leaves the time order, and goes to the front, or to the end when
// descending.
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
    // A TDateTime counts in days, so minus 1 is yesterday at 10:00. That time of day is later than
    // the 9:00 of today's job, so comparing without the date would give the wrong order.
    gestern.SetLastRun(Today(10, 0) - 1);
    TScheduledJob& heute = AddJob("heute");
    heute.Frequency = frDaily;
    heute.SetLastRun(Today(9, 0));
    FView.Rebuild();
    FView.SetSortColumn(3);
    EXPECT_EQ(Titles(), (QStringList{"nie", "gestern", "heute"}));
}

TEST_F(JobListTest, SortsOnlyOnSortEvents) {
    Build({"b", "c", "a"});
    FView.SetSortColumn(0);
    ASSERT_EQ(Titles(), (QStringList{"a", "b", "c"}));

    // Job 2 is the former "a" in the top row. Its new title would belong at the end, but
    // repainting must leave the row where it is, so that rows do not jump while jobs run.
    FStorage.JobList().Items(2)->Title = "z"; // a run or an edit changes what the row shows
    FView.Repaint();
    EXPECT_EQ(Titles(), (QStringList{"z", "b", "c"}));

    // The job goes into the storage before AddJobRow is told of it. Adding a row is a sort event,
    // so the stale "z" moves to its place as well.
    AddJob("bb");
    FView.AddJobRow();
    EXPECT_EQ(Titles(), (QStringList{"b", "bb", "c", "z"}));
    EXPECT_EQ(FView.SelectedJobIndex(), -1);

    // Between BeginUpdate and EndUpdate a new row is only appended; the sort is made up for at the
    // end. Job 0 is "b", renamed in the top row, and it must wait there until EndUpdate.
    FView.BeginUpdate();
    FStorage.JobList().Items(0)->Title = "zz";
    AddJob("a");
    FView.AddJobRow();
    EXPECT_EQ(Titles(), (QStringList{"zz", "bb", "c", "z", "a"})); // no sorting inside an update
    FView.EndUpdate();
    EXPECT_EQ(Titles(), (QStringList{"a", "bb", "c", "z", "zz"}));
}

// The sort state is set while the list is empty, as when saved settings are applied first, and
// must take effect once Rebuild brings the rows.
TEST_F(JobListTest, RebuildSortsByTheRestoredSortState) {
    FView.SetSortColumn(0);
    FView.SetSortDescending(true);
    Build({"b", "c", "a"});
    EXPECT_EQ(Titles(), (QStringList{"c", "b", "a"}));
    // SelectJob takes the job index. For "a" it happens to equal the row: added third, and last in
    // descending order.
    FView.SelectJob(2);
    EXPECT_EQ(FView.FocusedRow(), 2);
    ASSERT_NE(FView.SelectedJob(), nullptr);
    EXPECT_EQ(FView.SelectedJob()->Title, "a");
}

struct TClampCase : TNamedCase {
    int Requested;
    int Expected;
};

class SortColumnClampTest : public JobListTest, public ::testing::WithParamInterface<TClampCase> {};

TEST_P(SortColumnClampTest, ColumnIsClamped) {
    FView.SetSortColumn(GetParam().Requested);
    EXPECT_EQ(FView.SortColumn(), GetParam().Expected);
}

// The valid values run from -1, no sorting, to 4, the last column. Anything beyond is pulled to
// the nearer end, up to the limits of int.
INSTANTIATE_TEST_SUITE_P(Clamp, SortColumnClampTest,
                         ::testing::Values(TClampCase{"AboveTheLast", 7, 4}, TClampCase{"TheLast", 4, 4},
                                           TClampCase{"Inside", 3, 3}, TClampCase{"First", 0, 0},
                                           TClampCase{"None", -1, -1}, TClampCase{"BelowNone", -5, -1},
                                           TClampCase{"Lowest", INT_MIN, -1},
                                           TClampCase{"Highest", INT_MAX, 4}),
                         TCaseName());

// ---- titles ----

struct TTitleCase : TNamedCase {
    const char* A;
    const char* B;
    // The sign of comparing A with B: -1 when A comes first, 0 when they are equal, 1 when B comes
    // first.
    int Sign;
};

class TitleOrderTest : public ::testing::TestWithParam<TTitleCase> {};

TEST_P(TitleOrderTest, ComparesFoldedCodePageCodes) {
    const TTitleCase& c = GetParam();
    const int result = CompareTitles(c.A, c.B);
    // Only the sign of the result is part of the contract, so any positive or negative number is
    // reduced to 1 or -1.
    EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.A << " / " << c.B;
    // Swapping the arguments must turn the sign round; a sort could not rely on a comparison that
    // broke this.
    const int reversed = CompareTitles(c.B, c.A);
    EXPECT_EQ((reversed > 0) - (reversed < 0), -c.Sign);
}

// Only a to z are folded, to upper case. In Windows-1252 Z is 0x5A, Ä 0xC4 and ä 0xE4, so umlauts
// follow Z and the small one follows the capital. Digits have no numeric value: "Job 10" precedes
// "Job 9" because 1 comes before 9.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleOrderTest,
    ::testing::Values(TTitleCase{"CaseIsFolded", "Backup", "bACKUP", 0}, TTitleCase{"BothEmpty", "", "", 0},
                      TTitleCase{"EmptyFirst", "", "a", -1}, TTitleCase{"PrefixFirst", "ab", "abc", -1},
                      TTitleCase{"UmlautsAfterZ", "Zz", "Äa", -1},
                      TTitleCase{"UmlautsNotFolded", "ä", "Ä", 1},
                      TTitleCase{"LetterBeforeBracket", "a", "[", -1},   // a counts as A, before [
                      TTitleCase{"LetterBeforeUnderscore", "_", "z", 1}, // z counts as Z, before _
                      TTitleCase{"EuroIsCode80", "€", "Ä", -1},          // € is 0x80 in the code page
                      TTitleCase{"Code9FBeforeA1", "Ÿ", "¡", -1},
                      TTitleCase{"OutsideTheCodePageLast", "ÿ", "中", -1},
                      TTitleCase{"DigitsCompareAsText", "Job 10", "Job 9", -1}),
    TCaseName());

// ---- icons ----

struct TIconCase : TNamedCase {
    const char* Command; // "%1" is the temporary folder
    // Whether the lookup finds an icon for the command, seen as an index above 0. Otherwise the
    // index is 0 and the cell still has an icon.
    bool DesktopIcon;
};

class JobIconTest : public JobListTest, public ::testing::WithParamInterface<TIconCase> {};

TEST_P(JobIconTest, IconIsLookedUpOnce) {
    // The program is created in every case; only the command differs. The bare name thus fails
    // although a file of that name exists in the folder.
    QFile program(FDir.filePath("backup.sh"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    ASSERT_TRUE(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
    const std::string command =
        QString::fromUtf8(GetParam().Command).replace("%1", FDir.path()).toStdString();
    TScheduledJob& first = AddJob("eins");
    TScheduledJob& second = AddJob("zwei");
    first.Command = second.Command = command;
    FView.Rebuild();

    // Reading the decoration is what triggers the lookup, so these reads must come before the
    // checks of FIconIndex.
    EXPECT_FALSE(CellData(FView, 0, 0, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(CellData(FView, 1, 0, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(first.FIconIndex > 0, GetParam().DesktopIcon);
    EXPECT_EQ(second.FIconIndex, first.FIconIndex); // one image per Command
    EXPECT_TRUE(CellData(FView, 0, 1, Qt::DecorationRole).isNull());
    EXPECT_TRUE(CellData(FView, 0, 3, Qt::DecorationRole).isNull());
}

INSTANTIATE_TEST_SUITE_P(Icons, JobIconTest,
                         ::testing::Values(TIconCase{"ExistingProgram", "%1/backup.sh", true},
                                           TIconCase{"BareProgramName", "backup.sh", false},
                                           TIconCase{"MissingFile", "%1/missing.sh", false},
                                           TIconCase{"Folder", "%1", false}, TIconCase{"Empty", "", false}),
                         TCaseName());

// The highest opacity of any pixel, 0 for an empty image. The maximum is used because an icon's
// transparent surroundings would say nothing about fading.
int Alpha(const QIcon& icon) {
    const QImage image = icon.pixmap(TJobIcons::IconSize, TJobIcons::IconSize).toImage();
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

TEST_F(JobListTest, InactiveJobsIconIsFaded) {
    AddJob("an");
    AddJob("aus").Active = false;
    FView.Rebuild();
    const int active = Alpha(CellData(FView, 0, 0, Qt::DecorationRole).value<QIcon>());
    const int inactive = Alpha(CellData(FView, 1, 0, Qt::DecorationRole).value<QIcon>());
    // Rules out an icon that is not drawn at all, which would make the comparison below
    // meaningless.
    EXPECT_GT(active, 0);
    EXPECT_LT(inactive, active);
}

TEST_F(JobListTest, ProgramCreatedLaterIsFoundAfterTheCommandIsEdited) {
    TScheduledJob& job = AddJob("später");
    job.Command = FDir.filePath("later.sh").toStdString();
    FView.Rebuild();
    (void)CellData(FView, 0, 0, Qt::DecorationRole);
    // 0 records that the lookup was made and found nothing; it is not repeated while the value
    // stays. -1 stands for not looked up yet.
    EXPECT_EQ(job.FIconIndex, 0);

    QFile program(FDir.filePath("later.sh"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    (void)CellData(FView, 0, 0, Qt::DecorationRole);
    EXPECT_EQ(job.FIconIndex, 0); // looked up once

    job.FIconIndex = -1; // what the job editor does when the Command changes
    (void)CellData(FView, 0, 0, Qt::DecorationRole);
    EXPECT_GT(job.FIconIndex, 0);
}

// ---- rows, selection and keys ----

struct TDeleteCase : TNamedCase {
    QStringList Jobs;
    // -1 leaves the rows in file order.
    int SortColumn;
    QString Deleted;
    QStringList Rows; // after the deletion
    QString Selected; // empty: no selection
};

class DeleteRowTest : public JobListTest, public ::testing::WithParamInterface<TDeleteCase> {};

TEST_P(DeleteRowTest, RowGoesAndTheNextIsSelected) {
    const TDeleteCase& c = GetParam();
    Build(c.Jobs);
    FView.SetSortColumn(c.SortColumn);
    // Build added the jobs in this order, so the position in the list is the job index, whatever
    // the sort made of the rows.
    const int index = static_cast<int>(c.Jobs.indexOf(c.Deleted));
    FView.SelectJob(index);
    // Created after SelectJob, so it counts only the signals that come from the deletion.
    QSignalSpy changed(&FView, &TJobListView::SelectionChanged);

    // The storage goes first, then the view gets the index the job had. By then the later jobs
    // have moved down by one and the view must renumber its rows to match.
    FStorage.JobList().Delete(index);
    FView.DeleteJobRow(index);

    EXPECT_EQ(Titles(), c.Rows);
    EXPECT_GE(changed.count(), 1);
    if (c.Selected.isEmpty()) {
        EXPECT_EQ(FView.SelectedJob(), nullptr);
        EXPECT_EQ(FView.SelectedJobIndex(), -1);
    } else {
        ASSERT_NE(FView.SelectedJob(), nullptr);
        EXPECT_EQ(QString::fromStdString(FView.SelectedJob()->Title), c.Selected);
        EXPECT_EQ(FView.selectionModel()->selectedRows().size(), 1);
    }
    // Every row still names its own job.
    for (int row = 0; row < FView.model()->rowCount(); ++row) {
        // Focusing a row also selects its job, so this loop must follow the checks of the
        // selection above.
        FView.FocusRow(row);
        ASSERT_NE(FView.SelectedJob(), nullptr);
        EXPECT_EQ(QString::fromStdString(FView.SelectedJob()->Title), CellText(FView, row, 0));
    }
}

// In the first sorted case the rows a, b, c, d belong to jobs 2, 1, 3, 0. Deleting job 1 selects
// the next row, c, whose index drops from 3 to 2. When the last row goes, the one above it is
// selected.
INSTANTIATE_TEST_SUITE_P(
    Delete, DeleteRowTest,
    ::testing::Values(
        TDeleteCase{"Middle", {"a", "b", "c"}, -1, "b", {"a", "c"}, "c"},
        TDeleteCase{"LastRow", {"a", "b", "c"}, -1, "c", {"a", "b"}, "b"},
        TDeleteCase{"FirstRow", {"a", "b", "c"}, -1, "a", {"b", "c"}, "b"},
        TDeleteCase{"OnlyRow", {"a"}, -1, "a", {}, ""},
        // Sorted by name the rows differ from the job indices that get renumbered.
        TDeleteCase{"SortedFollowingRowHasLowerIndex", {"d", "b", "a", "c"}, 0, "b", {"a", "c", "d"}, "c"},
        TDeleteCase{"SortedLastRow", {"d", "b", "a", "c"}, 0, "d", {"a", "b", "c"}, "c"}),
    TCaseName());

TEST_F(JobListTest, KeysAndDoubleClickAskForCommands) {
    Build({"a", "b"});
    Show();
    QSignalSpy edit(&FView, &TJobListView::EditRequested);
    QSignalSpy add(&FView, &TJobListView::NewRequested);
    QSignalSpy remove(&FView, &TJobListView::DeleteRequested);
    QSignalSpy changed(&FView, &TJobListView::SelectionChanged);

    const struct : TNamedCase {
        Qt::Key Key;
        QSignalSpy& Spy;
    } keys[] = {{"Return", Qt::Key_Return, edit},
                {"Enter", Qt::Key_Enter, edit},
                {"Insert", Qt::Key_Insert, add},
                {"Delete", Qt::Key_Delete, remove}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Name);
        const qsizetype before = k.Spy.count();
        QTest::keyClick(&FView, k.Key);
        EXPECT_EQ(k.Spy.count(), before + 1) << k.Key;
    }
    // Return and Enter both ask for editing. The list only sends requests and changes nothing
    // itself, so after the Delete key both rows are still there for the clicks below.
    EXPECT_EQ(edit.count(), 2);

    // visualRect gives viewport coordinates, so the mouse events go to the viewport and not to the
    // view.
    const QRect second = FView.visualRect(FView.model()->index(1, 0));
    QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(FView.SelectedJobIndex(), 1);
    QTest::mouseDClick(FView.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(edit.count(), 3);

    const qsizetype beforeKeys = changed.count();
    QTest::keyClick(&FView, Qt::Key_Up);
    EXPECT_EQ(FView.SelectedJobIndex(), 0);
    EXPECT_GT(changed.count(), beforeKeys);
}

TEST_F(JobListTest, EmptyListHasNoSelection) {
    FView.Rebuild();
    EXPECT_EQ(FView.SelectedJob(), nullptr);
    EXPECT_EQ(FView.SelectedJobIndex(), -1);
    // An index without a job must leave the selection empty rather than fail.
    FView.SelectJob(0);
    EXPECT_EQ(FView.SelectedJobIndex(), -1);
}

TEST_F(JobListTest, ColumnsHaveTheirCaptionsAndWidths) {
    const QStringList captions = {"Name", "Geplante Ausführung", "Nächste Laufzeit", "Letzte Laufzeit",
                                  "Letztes Ergebnis"};
    const int widths[] = {200, 200, 120, 120, 110}; // the least: a font wider than Windows' widens them
    ASSERT_EQ(FView.ColumnCount(), 5);
    EXPECT_EQ(FView.objectName(), "stJobs");
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(FView.model()->headerData(column, Qt::Horizontal).toString(), captions[column]);
        EXPECT_GE(FView.ColumnWidth(column), widths[column]);
    }
    // 77 is less than the column's default of 120: the least widths hold for the defaults only,
    // and a width that is set is taken as it is.
    FView.SetColumnWidth(2, 77);
    EXPECT_EQ(FView.ColumnWidth(2), 77);
}

// The default widths were made for a narrower font than Linux desktops use; the cells of common jobs
// must still show in full.
TEST_F(JobListTest, DefaultColumnsShowCommonJobsInFull) {
    TScheduledJob& daily = AddJob("Sicherung der Dokumente");
    daily.Frequency = frDaily;
    daily.WeekDays = TWeekDays({wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday});
    daily.StartTime = EncodeTime(8, 0, 0);
    daily.EndTime = EncodeTime(18, 0, 0);
    daily.Interval = 15;
    daily.MaxTimeOut = 30;
    daily.SetLastRun(EncodeDateTime(FixtureYear, FixtureMonth, 2, 14, 30, 0));
    // A running job with a MaxTimeOut shows start and limit in its last-run cell, which needs more
    // room than a plain time.
    MarkRunning(daily);
    TScheduledJob& weekly = AddJob("Wochenbericht");
    weekly.Frequency = frWeekly;
    weekly.WeekDays = TWeekDays{wdWednesday};
    weekly.StartTime = EncodeTime(8, 0, 0);
    weekly.Interval = 1;
    AddJob("Einmalige Aufgabe", EncodeDateTime(FixtureYear, 12, 24, 18, 0, 0));
    FView.Rebuild();
    Show();
    for (int row = 0; row < FView.model()->rowCount(); ++row)
        for (int column = 0; column < jcCount; ++column) {
            const QModelIndex index = FView.model()->index(row, column);
            // Elision depends on the painted widths, so the view has to be shown before this is
            // asked.
            EXPECT_FALSE(FView.CellElided(index)) << index.data().toString().toStdString();
        }
}

// The column of the last results is read from the history file at start, coloured like the log kind each
// result resembles, and sorts from no result over good ones to the failures; a list sorted by them is
// sorted again when they arrive.
TEST_F(JobListTest, LastResultsComeFromTheHistoryFileAfterARestart) {
    const std::string file = FDir.filePath("velmorCron.db").toStdString();
    {
        // Plays the program's earlier run. The block ends its life before FHistory opens the same
        // file.
        TRunHistory earlier(FStorage, FLog);
        int recorded = 0;
        QObject::connect(&earlier, &TRunHistory::Recorded, [&] { ++recorded; });
        earlier.Open(file);
        const std::pair<const char*, int32_t> runs[] = {{"Fehler", 3}, {"Gut", 0}, {"Langsam", -3}};
        for (const auto& [title, exitCode] : runs) {
            TRunRecord run;
            run.FJobId = QString::fromUtf8(title) + "-id";
            run.FTitle = title;
            run.FExitCode = exitCode;
            run.FStartUtc = QDateTime::currentDateTimeUtc();
            run.FEndUtc = run.FStartUtc;
            earlier.Record(run);
        }
        // Recorded arrives through the event loop, so the test waits for all three runs to be
        // reported before this history is destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded == 3; }, 10000));
    }
    Build({"Fehler", "Gut", "Langsam", "Neu"});
    // The history knows a job by its id, so the ids are set to those recorded above. "Neu-id" has
    // no record and stays without a result.
    for (int i = 0; i < FStorage.JobList().Count(); ++i)
        FStorage.JobList().Items(i)->SetId(FStorage.JobList().Items(i)->Title + "-id");
    // Set before the results are there, when the column is still empty for all jobs. The order
    // checked below can only come from sorting again once they have loaded.
    FView.SetSortColumn(jcLastResult);
    bool loaded = false;
    // Connected before Open, so the signal cannot be missed.
    QObject::connect(&FHistory, &TRunHistory::LastRunsLoaded, [&] { loaded = true; });
    FHistory.Open(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 10000));

    EXPECT_EQ(Titles(), QStringList({"Neu", "Gut", "Fehler", "Langsam"}));
    const QString texts[] = {"", "OK", "Fehler (3)", "Zeitüberschreitung"};
    // The row without a result shows the green of an active job. Exit code 3 and the timeout,
    // recorded as -3, both turn the cell red.
    const QColor colors[] = {LightGreen, LightGreen, LightRed, LightRed};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(CellText(FView, row, jcLastResult), texts[row]);
        EXPECT_EQ(CellData(FView, row, jcLastResult, Qt::BackgroundRole).value<QColor>(), colors[row]);
    }
}

TEST_F(JobListTest, CutOffCellShowsItsWholeTextAsToolTip) {
    const QString longTitle = "Eine Aufgabe mit einem Namen, der in keine schmale Spalte passt";
    Build({longTitle, "Kurz"});
    Show();
    // Narrow enough to cut off the long title while "Kurz" still fits, so the second row must
    // bring up no tool tip.
    FView.SetColumnWidth(jcName, 80);
    const QString expected[] = {longTitle, ""};
    for (int row = 0; row < 2; ++row) {
        const QRect cell = FView.visualRect(FView.model()->index(row, jcName));
        QHelpEvent help(QEvent::ToolTip, cell.center(), FView.viewport()->mapToGlobal(cell.center()));
        QToolTip::hideText(); // it goes after a moment
        // A tool tip left from the row before would be taken for this row's, so the test waits
        // until it is really gone.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QApplication::sendEvent(FView.viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), expected[row]) << row;
    }
    QToolTip::hideText();
}

} // namespace
} // namespace vmc::test
