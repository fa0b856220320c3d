#include "vmc_layout.h"

#include "vl_inifile.h"
#include "vl_listview.h"
#include "vmc_historypage.h"
#include "vmc_toolbarplaces.h"

#include <QComboBox>
#include <QMainWindow>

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

} // namespace

void LoadLayout(const TvmIniFile& ini, const TMainLayout& layout) {
    if (HasPlacement(ini))
        ini.ReadWindowPlacement(layout.Window, "Window");
    LoadColumns(ini, layout.JobList, "Tasks");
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
