// The layout of the main window in the settings store: written at the end, read at the next start.
#include "case_name.h"
#include "test_mainwindow_fixture.h"

#include "vl_inifile.h"
#include "vl_placement.h"
#include "vmc_historypage.h"
#include "vmc_joblist.h"
#include "vmc_jobrows.h"
#include "vmc_loglist.h"
#include "vmc_paths.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTest>
#include <QToolBar>

#include <fstream>

namespace vmc::test {
namespace {

// ConfigFolder() is protected in the fixture, so the test body calls it and passes the result in.
QString UserIni(const MainWindowTest&, const QString& config) {
    return config + "/velmor/velmorCron.ini";
}

TEST_F(MainWindowTest, LayoutIsWrittenAtTheEndAndReadBackAtTheNextStart) {
    Open();
    Window().JobList().SetColumnWidth(1, 333);
    Window().LogList().SetColumnWidth(2, 444);
    Window().JobList().SetSortColumn(2);
    Window().JobList().SetSortDescending(true);
    // Removing a tool bar also hides it, so it needs show() after it is added to the new edge.
    Window().removeToolBar(&Window().SymbolToolbar());
    Window().addToolBar(Qt::LeftToolBarArea, &Window().SymbolToolbar());
    Window().SymbolToolbar().show();
    Window().MenuToolbar().show();
    Window().History().RangeChoice().setCurrentIndex(2);
    // The widths that were left alone are read before Close(), as the window is gone afterwards;
    // they show that untouched columns are written too.
    const int untouchedJobWidth = Window().JobList().ColumnWidth(0);
    const int untouchedLogWidth = Window().LogList().ColumnWidth(0);
    const int resultWidth = Window().JobList().ColumnWidth(jcLastResult);
    const int windowWidth = Window().width();
    Close();

    // The file can be read only now, because the window writes it as it is destroyed. A missing
    // key would give the fallback, 0 instead of 333 for example, and fail the check.
    const TvmIniFile ini(UserIni(*this, ConfigFolder()), 0);
    EXPECT_EQ(ini.ReadInteger("Columns", "Tasks1", 0), 333);
    EXPECT_EQ(ini.ReadInteger("Columns", "Tasks4", 0), resultWidth);
    EXPECT_EQ(ini.ReadInteger("Columns", "Tasks0", 0), untouchedJobWidth);
    EXPECT_EQ(ini.ReadInteger("Columns", "Log2", 0), 444);
    EXPECT_EQ(ini.ReadInteger("Columns", "Log0", 0), untouchedLogWidth);
    EXPECT_EQ(ini.ReadInteger("Sort", "Column", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Sort", "Direction", 0), 1);
    EXPECT_EQ(ini.ReadString("Toolbar_tbToolbar", "DockedTo", {}), "doLeft");
    EXPECT_EQ(ini.ReadString("Toolbar_tbMenue", "DockedTo", {}), "doTop");
    EXPECT_TRUE(ini.ReadBool("Toolbar_tbToolbar", "Visible", false));
    EXPECT_EQ(ini.ReadInteger("Window", "Width", 0), windowWidth);
    EXPECT_FALSE(ini.ReadBool("Window", "Maximized", true));
    EXPECT_EQ(ini.ReadInteger("History", "Range", 0), 2);

    Open();
    // Index 2 of the range choice is the entry of 30 days.
    EXPECT_EQ(Window().History().RangeChoice().currentText(), "30 Tage");
    EXPECT_EQ(Window().JobList().ColumnWidth(1), 333);
    EXPECT_EQ(Window().LogList().ColumnWidth(2), 444);
    EXPECT_EQ(Window().JobList().SortColumn(), 2);
    EXPECT_TRUE(Window().JobList().SortDescending());
    EXPECT_EQ(Window().toolBarArea(&Window().SymbolToolbar()), Qt::LeftToolBarArea);
    EXPECT_EQ(Window().toolBarArea(&Window().MenuToolbar()), Qt::TopToolBarArea);
}

TEST_F(MainWindowTest, ToolBarsComeBackHiddenOnTheirEdgesAndLines) {
    Open();
    Window().removeToolBar(&Window().SymbolToolbar());
    Window().addToolBar(Qt::BottomToolBarArea, &Window().SymbolToolbar());
    Window().SymbolToolbar().show();
    // A break before each bar puts them on lines of their own along the same edge.
    Window().insertToolBarBreak(&Window().SymbolToolbar());
    Window().removeToolBar(&Window().MenuToolbar());
    Window().addToolBar(Qt::BottomToolBarArea, &Window().MenuToolbar());
    Window().MenuToolbar().show();
    Window().insertToolBarBreak(&Window().MenuToolbar());
    Actions().acViewToolbar->trigger(); // hides the symbol bar
    // Lets pending events be handled before the window is closed.
    QTest::qWait(0);
    Close();
    Open();
    EXPECT_EQ(Window().toolBarArea(&Window().SymbolToolbar()), Qt::BottomToolBarArea);
    EXPECT_EQ(Window().toolBarArea(&Window().MenuToolbar()), Qt::BottomToolBarArea);
    EXPECT_TRUE(Window().SymbolToolbar().isHidden());
    EXPECT_FALSE(Window().MenuToolbar().isHidden());
}

// Column and Direction are the raw text put into the settings file, the other two what the list
// must make of it.
struct TSortCase : TNamedCase {
    const char* Column;
    const char* Direction;
    int SortColumn;
    bool Descending;
};

TEST_F(MainWindowTest, SortStateIsClampedAndUnknownDirectionsKeepAscending) {
    // The list has five columns, so 7 is cut to 4, while -5 rises to -1, the value a list has
    // without a saved layout; text that is no number also gives -1. Only the direction 1 means
    // descending: 2 and x stay ascending.
    const TSortCase cases[] = {
        {"ColumnAboveTheLast", "7", "2", 4, false}, {"NegativeColumnDescending", "-5", "1", -1, true},
        {"InsideAscending", "3", "0", 3, false},    {"DirectionText", "-1", "x", -1, false},
        {"ColumnText", "x", "1", -1, true},
    };
    for (const TSortCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first case writes before a window has made the folder.
        QDir().mkpath(ConfigFolder() + "/velmor");
        // Close() saves the layout into this file, so each case starts it anew; the unnamed stream
        // is closed at the end of the statement, before the window reads it.
        std::ofstream(UserIni(*this, ConfigFolder()).toStdString(), std::ios::trunc)
            << "[Sort]\r\nColumn=" << c.Column << "\r\nDirection=" << c.Direction << "\r\n";
        Open();
        EXPECT_EQ(Window().JobList().SortColumn(), c.SortColumn);
        EXPECT_EQ(Window().JobList().SortDescending(), c.Descending);
        Close();
    }
}

TEST_F(MainWindowTest, MaximisedWindowStartsMaximised) {
    Open();
    Window().showMaximized();
    // The window manager maximises in its own time, so closing at once could save the old state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window().isMaximized(); }));
    Close();
    EXPECT_TRUE(TvmIniFile(UserIni(*this, ConfigFolder()), 0).ReadBool("Window", "Maximized", false));
    Open();
    EXPECT_TRUE(Window().isMaximized());
}

// The first start: the job list's five columns need more than the design width of 783 pixels, so the
// window takes what the screen offers up to their width (the wide screen's run sees all of them).
TEST_F(MainWindowTest, EveryJobColumnFitsAtTheFirstStart) {
    Open();
    const QRect work = WorkAreaOf(&Window());
    EXPECT_EQ(Window().height(), 540);
    EXPECT_LE(Window().frameGeometry().width(), work.width());
    const int columns = Window().JobList().header()->length();
    // The 40 pixels leave room for what surrounds the list. With columns of 900 pixels on a work
    // area of 1920 the list must show all 900; on one of 800 the window must be 780 to 800 wide.
    if (columns + 40 < work.width())
        EXPECT_GE(Window().JobList().viewport()->width(), columns);
    else
        EXPECT_GE(Window().frameGeometry().width(), work.width() - 20) << "as wide as the screen allows";
}

TEST_F(MainWindowTest, MissingLayoutGivesTheDesignValues) {
    Open();
    EXPECT_GT(Window().width(), 783);
    EXPECT_FALSE(Window().testAttribute(Qt::WA_Moved)) << "the position is the window manager's choice";
    EXPECT_EQ(Window().JobList().SortColumn(), -1);
    EXPECT_EQ(Window().History().RangeChoice().currentText(), "24 Stunden");
    // A list built apart from the window is given no settings file, so its widths are the design
    // widths to compare with.
    const TJobListView fresh(Window().Storage(), Window().Scheduler());
    for (int i = 0; i < fresh.ColumnCount(); ++i)
        EXPECT_EQ(Window().JobList().ColumnWidth(i), fresh.ColumnWidth(i));
    EXPECT_EQ(Window().toolBarArea(&Window().MenuToolbar()), Qt::TopToolBarArea);
    EXPECT_EQ(Window().toolBarArea(&Window().SymbolToolbar()), Qt::TopToolBarArea);
}

TEST_F(MainWindowTest, UserspecificOffKeepsTheLayoutBesideTheProgram) {
    const std::string own = Path("velmorCron.ini");
    // This file lies beside the program and has to exist before the window opens, since
    // Userspecific decides there which settings file is used.
    std::ofstream(own) << "[Settings]\r\nUserspecific=0\r\n";
    Open();
    EXPECT_EQ(Window().IniFile().FileName().toStdString(), own);
    const int width = Window().width();
    Close();
    EXPECT_EQ(TvmIniFile(QString::fromStdString(own), 0).ReadInteger("Window", "Width", 0), width);
    EXPECT_FALSE(FileExists(UserIni(*this, ConfigFolder()).toStdString()));
}

} // namespace
} // namespace vmc::test
