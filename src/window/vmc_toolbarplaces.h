// Where the tool bars of a main window are: written to and read from the layout store, one section per
// tool bar named by a prefix and the tool bar's object name.
//
// Keys: "Visible"; "DockedTo" (doTop, doBottom, doLeft, doRight, or "+" while floating); "LastDock" (the
// edge it belongs to when floating); "DockRow" (the line of that edge, from the window's inside edge
// outwards... counted from 0); "DockPos" (pixels along the line); "FloatLeft", "FloatTop".
#pragma once

#include <QString>

class QMainWindow;

namespace vmc {

class TvmIniFile;

void SaveToolbarPositions(const QMainWindow& window, TvmIniFile& ini, const QString& prefix);
// Sections that are missing or name no edge leave their tool bar where it is. A floating tool bar comes
// back docked at the edge it last belonged to.
void LoadToolbarPositions(QMainWindow& window, const TvmIniFile& ini, const QString& prefix);

} // namespace vmc
