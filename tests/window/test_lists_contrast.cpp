// The rows keep their fixed state colours under a light and a dark desktop palette, and their text is
// read off the painted rows with a contrast of at least 4.5 : 1.
#include "lists_fixture.h"
#include "text_contrast.h"
#include "vmc_joblist.h"
#include "vmc_jobrows.h"
#include "vmc_loglist.h"
#include "vmc_logrows.h"
#include "vmc_scheduler.h"

#include <QItemSelectionModel>
#include <QTest>

#include <vector>

namespace vmc::test {
namespace {

class ListContrastTest : public ListsTest, public ::testing::WithParamInterface<TPaletteCase> {
protected:
    // Every row's text column, painted without a selection over it.
    static std::vector<TMeasuredText> MeasureRows(TvmListView& view, int column) {
        view.resize(700, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QTest::qWait(0); // the log list selects its newest row from the event loop
        view.selectionModel()->clear();
        const QImage image = view.viewport()->grab().toImage();
        std::vector<TMeasuredText> rows;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            rows.push_back(MeasureText(image, view.visualRect(view.model()->index(row, column))));
        return rows;
    }

    TAppPalette FPalette{GetParam().Dark};
    TScheduler FScheduler{FStorage};
};

TEST_P(ListContrastTest, JobRowsKeepTheirColoursAndTheirTextCanBeRead) {
    AddJob("Aktiv", EncodeDateTime(FixtureYear, FixtureMonth, FixtureDay, 16, 0, 0));
    MarkRunning(AddJob("Läuft"));
    AddJob("Ausgesetzt").FSuspended = true;
    AddJob("Inaktiv").Active = false;
    TJobListView view(FStorage, FScheduler);
    view.Rebuild();
    const QColor colours[] = {{204, 255, 204}, {255, 204, 204}, {238, 238, 238}, {238, 238, 255}};
    const std::vector<TMeasuredText> rows = MeasureRows(view, jcSchedule);
    ASSERT_EQ(rows.size(), std::size(colours));
    for (size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(CellText(view, static_cast<int>(row), jcName).toStdString());
        EXPECT_EQ(rows[row].Background, colours[row]);
        EXPECT_GE(rows[row].Contrast, MinTextContrast) << rows[row];
    }
}

TEST_P(ListContrastTest, LogRowsKeepTheirColoursAndTheirTextCanBeRead) {
    const TLogKind kinds[] = {lkInfo, lkWarning, lkError, lkOutput};
    for (const TLogKind kind : kinds)
        FLog.WriteLog(kind, QStringLiteral("Eintrag der Art %1").arg(kind));
    TLogListView view(FLog);
    const std::vector<TMeasuredText> rows = MeasureRows(view, lcText);
    ASSERT_EQ(rows.size(), std::size(kinds));
    for (size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rows[row].Background, LogKindColor(kinds[row]));
        EXPECT_GE(rows[row].Contrast, MinTextContrast) << rows[row];
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ListContrastTest, ::testing::ValuesIn(PaletteCases), TCaseName());

} // namespace
} // namespace vmc::test
