/*
 * Checks that the log view mirrors the log: its rows, texts, colours, icons and fonts, the
 * selection of the newest entry and the trimming to the configured limit. A shared fixture ties
 * one view to the log, and most tests write numbered entries, so a cell's text tells which entries
 * are left. Rows change at once with a write, while the selection has to be waited for. Tables of
 * cases cover the trim limits and the kinds of entry.
 */
#include "case_name.h"
#include "lists_fixture.h"
#include "vmc_loglist.h"
#include "vmc_logrows.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QHeaderView>
#include <QIcon>
#include <QScrollBar>
#include <QTest>

namespace vmc::test {
namespace {

class LogListTest : public ListsTest {
protected:
    // The body runs after the members are initialised, so FView and its model already exist here.
    LogListTest() { WatchModel(FView.model()); }
    void Write(int count, TLogKind kind = lkInfo) {
        for (int i = 0; i < count; ++i)
            FLog.WriteLog(kind, QStringLiteral("Eintrag %1").arg(FNumber++));
    }
    int Rows() const { return FView.model()->rowCount(); }
    // The selection follows the entries once the event loop runs.
    bool NewestSelected(int row) {
        // Processes events until the row matches and gives false once the default timeout runs
        // out, so a selection that never comes fails the test instead of hanging it.
        return QTest::qWaitFor([&] { return FView.SelectedRow() == row; });
    }

    // Goes on counting across calls of Write and is not lowered by trimming: after Write(4) the
    // next entry is "Eintrag 4".
    int FNumber = 0;
    TLogListView FView{FLog};
};

// Trimming comes before the new entry is added, so the log may hold one more than its limit. Rows
// is therefore the smaller of Present and MaxAfter, plus one, with a negative limit taken as zero.
struct TTrimCase : TNamedCase {
    int32_t MaxBefore;
    // Entries written under MaxBefore, not entries kept: with a limit of 0, five writes leave one.
    int Present;
    int32_t MaxAfter;
    int Rows; // after one more entry
};

class LogTrimTest : public LogListTest, public ::testing::WithParamInterface<TTrimCase> {};

TEST_P(LogTrimTest, RowsFollowTheTrimmedLog) {
    const TTrimCase& c = GetParam();
    FStorage.MaxLogLines = c.MaxBefore;
    Write(c.Present);
    FStorage.MaxLogLines = c.MaxAfter;
    Write(1);

    // The row numbers below come from c.Rows, so a wrong count ends the test here.
    ASSERT_EQ(Rows(), c.Rows);
    ASSERT_EQ(FLog.Count(), c.Rows);
    EXPECT_EQ(CellText(FView, c.Rows - 1, 2), QStringLiteral("Eintrag %1").arg(c.Present));
    // With 500 entries written, the limit lowered to 10 and one more added, 11 rows remain: the
    // last is Eintrag 500, the first 500 + 1 - 11 = 490.
    EXPECT_EQ(CellText(FView, 0, 2), QStringLiteral("Eintrag %1").arg(c.Present + 1 - c.Rows));
    EXPECT_TRUE(NewestSelected(c.Rows - 1));
    EXPECT_EQ(FView.selectionModel()->selectedRows().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Trim, LogTrimTest,
                         ::testing::Values(TTrimCase{"AtTheLimitNothingGoes", 1000, 1000, 1000, 1001},
                                           TTrimCase{"AboveTheLimitOneGoes", 1000, 1001, 1000, 1001},
                                           TTrimCase{"ZeroKeepsTheNewestOnly", 0, 5, 0, 1},
                                           TTrimCase{"LoweredLimitTrimsAtOnce", 1000, 500, 10, 11},
                                           TTrimCase{"NegativeCountsAsZero", 1000, 3, -7, 1},
                                           TTrimCase{"EmptyLog", 1000, 0, 1000, 1}),
                         TCaseName());

TEST_F(LogListTest, NewestRowIsSelectedButNotScrolledTo) {
    FView.resize(600, 150);
    FView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    Write(200);
    ASSERT_TRUE(NewestSelected(199));
    // Without something to scroll, the value 0 below would prove nothing.
    ASSERT_GT(FView.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(FView.verticalScrollBar()->value(), 0);

    FView.verticalScrollBar()->setValue(20);
    Write(1);
    ASSERT_TRUE(NewestSelected(200));
    EXPECT_EQ(FView.verticalScrollBar()->value(), 20);
    EXPECT_EQ(FView.selectionModel()->selectedRows().size(), 1);
}

TEST_F(LogListTest, TrimmedFocusedRowLeavesNoFocus) {
    // A limit of 3 leaves four rows, Eintrag 0 to 3. The fifth entry drops the focused Eintrag 0,
    // and Eintrag 1 moves up to row 0 but must not inherit the focus.
    FStorage.MaxLogLines = 3;
    Write(4);
    FView.FocusRow(0);
    ASSERT_EQ(FView.FocusedRow(), 0);
    Write(1);
    EXPECT_EQ(FView.FocusedRow(), -1);
    EXPECT_TRUE(NewestSelected(3));
    EXPECT_EQ(CellText(FView, 0, 2), "Eintrag 1");
}

struct TKindCase : TNamedCase {
    TLogKind Kind;
    bool Image;
    bool TimeShown;
    QColor Color;
    bool Monospace;
};

class LogKindTest : public LogListTest, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(LogKindTest, RowShowsItsKind) {
    const TKindCase& c = GetParam();
    // Set before the write, because the entry's stamp comes from this clock; the 7 milliseconds
    // must appear padded as 007.
    FClock.Set(EncodeDateTime(2007, 3, 5, 14, 30, 15, 7));
    FLog.WriteLog(c.Kind, QStringLiteral("ls: Zugriff verweigert"));

    EXPECT_TRUE(CellText(FView, 0, 0).isEmpty());
    EXPECT_EQ(CellText(FView, 0, 1), c.TimeShown ? QStringLiteral("05.03.2007 14:30:15,007") : QString());
    EXPECT_EQ(CellText(FView, 0, 2), "ls: Zugriff verweigert");
    EXPECT_EQ(!CellData(FView, 0, 0, Qt::DecorationRole).value<QIcon>().isNull(), c.Image);
    EXPECT_TRUE(CellData(FView, 0, 1, Qt::DecorationRole).isNull());
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(CellData(FView, 0, column, Qt::BackgroundRole).value<QColor>(), c.Color) << column;
    // Only lkOutput has a font of its own; for the other kinds the role yields no value.
    const QVariant font = CellData(FView, 0, 2, Qt::FontRole);
    EXPECT_EQ(font.isValid(), c.Monospace);
    if (c.Monospace) {
        EXPECT_TRUE(QFontInfo(font.value<QFont>()).fixedPitch());
        EXPECT_FALSE(font.value<QFont>().bold());
        EXPECT_FALSE(font.value<QFont>().italic());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogKindTest,
    ::testing::Values(TKindCase{"Info", lkInfo, true, true, QColor(204, 255, 204), false},
                      TKindCase{"Warning", lkWarning, true, true, QColor(255, 204, 204), false},
                      TKindCase{"Error", lkError, true, true, QColor(238, 238, 255), false},
                      TKindCase{"Output", lkOutput, false, false, QColor(238, 238, 238), true}),
    TCaseName());

TEST_F(LogListTest, KindsHaveTheirOwnImages) {
    FLog.WriteLog(lkInfo, "i");
    FLog.WriteLog(lkWarning, "w");
    FLog.WriteLog(lkError, "e");
    const auto key = [this](int row) {
        return CellData(FView, row, 0, Qt::DecorationRole).value<QIcon>().cacheKey();
    };
    EXPECT_NE(key(0), key(1));
    EXPECT_NE(key(1), key(2));
    EXPECT_NE(key(0), key(2));
}

TEST_F(LogListTest, ColumnsDoNotSort) {
    FView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    Write(3);
    const QStringList captions = {"Typ", "Datum/Zeit", "Mitteilung"};
    const int widths[] = {30, 100, 500}; // the least: a font wider than Windows' widens them
    EXPECT_EQ(FView.objectName(), "stLog");
    ASSERT_EQ(FView.ColumnCount(), 3);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(FView.model()->headerData(column, Qt::Horizontal).toString(), captions[column]);
        EXPECT_GE(FView.ColumnWidth(column), widths[column]);
    }
    // Two clicks would sort up and then down in a sorting list; here the entries must stay in the
    // order they were written.
    ClickHeader(FView, 2, Qt::LeftButton);
    ClickHeader(FView, 2, Qt::LeftButton);
    ClickHeader(FView, 1, Qt::RightButton);
    EXPECT_EQ(FView.SortColumn(), -1);
    EXPECT_EQ(FView.header()->sortIndicatorSection(), -1);
    EXPECT_EQ(CellText(FView, 0, 2), "Eintrag 0");
    EXPECT_EQ(CellText(FView, 2, 2), "Eintrag 2");
}

// The time stamp used to lose its time in a font wider than Windows'.
TEST_F(LogListTest, DefaultColumnsShowKindAndTimeInFullAndTheTextAsToolTip) {
    FView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    FClock.Set(EncodeDateTime(2026, 12, 15, 23, 58, 59, 888));
    for (TLogKind kind : {lkInfo, lkWarning, lkError, lkOutput})
        FLog.WriteLog(kind, QStringLiteral("Aufgabe \"Sicherung\" beendet."));
    for (int row = 0; row < Rows(); ++row) {
        for (int column : {lcKind, lcTime}) {
            const QModelIndex index = FView.model()->index(row, column);
            EXPECT_FALSE(FView.CellElided(index)) << row << '/' << column;
        }
        const QModelIndex text = FView.model()->index(row, lcText);
        EXPECT_EQ(text.data(Qt::ToolTipRole), text.data(Qt::DisplayRole));
    }
}

} // namespace
} // namespace vmc::test
