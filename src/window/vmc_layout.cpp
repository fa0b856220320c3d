#include "vmc_layout.h"

#include "vl_inifile.h"
#include "vl_listview.h"
#include "vl_placement.h"
#include "vmc_historypage.h"
#include "vmc_toolbarplaces.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QStyle>

#include <algorithm>

namespace vmc {
namespace {

const QString ToolbarPrefix = QStringLiteral("Toolbar_");

void LoadColumns(const TvmIniFile& ini, TvmListView& list, const QString& prefix) {
    for (int i = 0; i < list.ColumnCount(); ++i)
        list.SetColumnWidth(i, ini.ReadInteger("Columns", prefix + QString::number(i), list.ColumnWidth(i)));
}

void SaveColumns(TvmIniFile& ini, const TvmListView& list, const QString& prefix) {
    for (int i = 0; i < list.ColumnCount(); ++i)
        ini.WriteInteger("Columns", prefix + QString::number(i), list.ColumnWidth(i));
}

// Without a saved placement the window manager chooses the position; placing the window at its current
// values would pin it to the top left corner.
bool HasPlacement(const TvmIniFile& ini) {
    for (const char* key : {"Left", "Top", "Width", "Height", "Maximized"})
        if (ini.ValueExists("Window", key))
            return true;
    return false;
}

// At the first start the window is as wide as the job list's columns need, so that none lies beyond its
// right edge, but no wider than the screen; it is never narrower than its design width unless the screen is.
void FitJobColumns(const TMainLayout& layout) {
    constexpr int Slack = 8;         // the page's and the tab's borders in styles that draw them wider
    constexpr int ScreenMargin = 16; // room for the window manager's frame
    const TvmListView& list = layout.JobList;
    const int chrome = 2 * list.frameWidth() +
                       list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list) +
                       2 * layout.Window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + Slack;
    const int needed = std::max(list.header()->length() + chrome, layout.Window.width());
    const int room = WorkAreaOf(&layout.Window).width() - ScreenMargin;
    layout.Window.resize(std::min(needed, room), layout.Window.height());
}

} // namespace

void LoadLayout(const TvmIniFile& ini, const TMainLayout& layout) {
    const bool placed = HasPlacement(ini);
    if (placed)
        ini.ReadWindowPlacement(layout.Window, "Window");
    LoadColumns(ini, layout.JobList, "Tasks");
    if (!placed)
        FitJobColumns(layout);
    LoadColumns(ini, layout.LogList, "Log");
    layout.JobList.SetSortColumn(ini.ReadInteger("Sort", "Column", layout.JobList.SortColumn()));
    const int direction = ini.ReadInteger("Sort", "Direction", 0);
    if (direction == 0 || direction == 1)
        layout.JobList.SetSortDescending(direction == 1);
    LoadToolbarPositions(layout.Window, ini, ToolbarPrefix);
    QComboBox& range = layout.History.RangeChoice();
    const int chosen = ini.ReadInteger("History", "Range", range.currentIndex());
    if (chosen >= 0 && chosen < range.count())
        range.setCurrentIndex(chosen);
}

void SaveLayout(TvmIniFile& ini, const TMainLayout& layout) {
    ini.WriteWindowPlacement(layout.Window, "Window");
    SaveColumns(ini, layout.JobList, "Tasks");
    SaveColumns(ini, layout.LogList, "Log");
    ini.WriteInteger("Sort", "Column", layout.JobList.SortColumn());
    ini.WriteInteger("Sort", "Direction", layout.JobList.SortDescending() ? 1 : 0);
    SaveToolbarPositions(layout.Window, ini, ToolbarPrefix);
    ini.WriteInteger("History", "Range", layout.History.RangeChoice().currentIndex());
}

} // namespace vmc
