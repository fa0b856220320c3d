/*
 * Writes the place of each tool bar to the layout store and puts the bars back from it. Saving
 * turns pixel positions into an edge, a line number and a position along the line; loading
 * collects these for the bars, sorts them and adds the bars again in that order. Both ways use the
 * same table of edge names and find a section by the bar's object name, so the names must be set,
 * and differ, before either call.
 */
#include "vmc_toolbarplaces.h"

#include "vl_inifile.h"

#include <QMainWindow>
#include <QToolBar>

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <vector>

namespace vmc {
namespace {

constexpr std::array<std::pair<Qt::ToolBarArea, const char*>, 4> DockNames{{
    {Qt::TopToolBarArea, "doTop"},
    {Qt::BottomToolBarArea, "doBottom"},
    {Qt::LeftToolBarArea, "doLeft"},
    {Qt::RightToolBarArea, "doRight"},
}};

// An area that is not in the table is written as the top edge.
QString DockName(Qt::ToolBarArea area) {
    for (const auto& [a, name] : DockNames)
        if (a == area)
            return name;
    return DockNames[0].second;
}

// NoToolBarArea tells the loader that the text names no edge, which includes an empty text from a
// missing section.
Qt::ToolBarArea DockArea(const QString& name) {
    for (const auto& [area, n] : DockNames)
        if (name == n)
            return area;
    return Qt::NoToolBarArea;
}

bool Horizontal(Qt::ToolBarArea area) {
    return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
}

// Lines of one edge are told apart by their position across the edge.
int LineCoordinate(const QToolBar* bar, Qt::ToolBarArea area) {
    return Horizontal(area) ? bar->y() : bar->x();
}

int DockRow(const QMainWindow& window, const QToolBar* bar, Qt::ToolBarArea area) {
    std::set<int> lines;
    for (const QToolBar* other : window.findChildren<QToolBar*>())
        if (!other->isFloating() && window.toolBarArea(other) == area)
            lines.insert(LineCoordinate(other, area));
    return static_cast<int>(std::distance(lines.begin(), lines.find(LineCoordinate(bar, area))));
}

struct TPlace {
    Qt::ToolBarArea Area;
    int Row;
    int Pos;
    QToolBar* Bar;
    bool Visible;
    // Bars of one edge, and within it of one line, become neighbours; the loader finds new lines
    // by comparing neighbours.
    bool operator<(const TPlace& other) const {
        return std::tie(Area, Row, Pos) < std::tie(other.Area, other.Row, other.Pos);
    }
};

void WriteToolbar(const QMainWindow& window, const QToolBar* bar, TvmIniFile& ini, const QString& section) {
    const Qt::ToolBarArea area = window.toolBarArea(bar);
    // isHidden instead of isVisible: a bar inside a window that is itself hidden is not visible,
    // yet it must be stored as shown.
    ini.WriteBool(section, "Visible", !bar->isHidden());
    ini.WriteString(section, "DockedTo", bar->isFloating() ? QStringLiteral("+") : DockName(area));
    ini.WriteString(section, "LastDock", DockName(area));
    ini.WriteInteger(section, "DockRow", bar->isFloating() ? 0 : DockRow(window, bar, area));
    ini.WriteInteger(section, "DockPos", Horizontal(area) ? bar->x() : bar->y());
    ini.WriteInteger(section, "FloatLeft", bar->isFloating() ? bar->x() : 0);
    ini.WriteInteger(section, "FloatTop", bar->isFloating() ? bar->y() : 0);
}

} // namespace

void SaveToolbarPositions(const QMainWindow& window, TvmIniFile& ini, const QString& prefix) {
    for (const QToolBar* bar : window.findChildren<QToolBar*>())
        WriteToolbar(window, bar, ini, prefix + bar->objectName());
}

// The bars are added again edge by edge, line by line, in the order along each line; a break starts
// each new line.
void LoadToolbarPositions(QMainWindow& window, const TvmIniFile& ini, const QString& prefix) {
    std::vector<TPlace> places;
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        const QString section = prefix + bar->objectName();
        QString dock = ini.ReadString(section, "DockedTo", {});
        if (dock == "+")
            dock = ini.ReadString(section, "LastDock", {});
        const Qt::ToolBarArea area = DockArea(dock);
        if (area == Qt::NoToolBarArea)
            continue;
        places.push_back({area, ini.ReadInteger(section, "DockRow", 0),
                          ini.ReadInteger(section, "DockPos", 0), bar,
                          ini.ReadBool(section, "Visible", true)});
    }
    std::sort(places.begin(), places.end());
    // Breaks of the present layout go first, so that lines are split only where the stored rows
    // differ.
    for (const TPlace& place : places)
        if (window.toolBarBreak(place.Bar))
            window.removeToolBarBreak(place.Bar);
    for (size_t i = 0; i < places.size(); ++i) {
        const TPlace& place = places[i];
        // Stored rows 0, 0 and 1 at one edge give a single break, before the third bar. Only the
        // change of row counts, so rows 0 and 3 become adjacent lines too.
        if (i > 0 && places[i - 1].Area == place.Area && places[i - 1].Row != place.Row)
            window.addToolBarBreak(place.Area);
        // The window already has this bar, so the call moves it to the end of the area; that is
        // why the sorted order becomes the order on screen.
        window.addToolBar(place.Area, place.Bar);
        place.Bar->setVisible(place.Visible);
    }
}

} // namespace vmc
