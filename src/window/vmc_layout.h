// The layout of the main window in the user's settings store: window placement, the column widths of both
// lists, the span the history page shows, the sort state of the job list and the places of the tool bars.
#pragma once

class QMainWindow;

namespace vmc {

class THistoryPage;
class TvmIniFile;
class TvmListView;

struct TMainLayout {
    QMainWindow& Window;
    TvmListView& JobList;
    TvmListView& LogList;
    THistoryPage& History;
};

// Missing values keep what the window and the lists have now.
void LoadLayout(const TvmIniFile& ini, const TMainLayout& layout);
// Every value goes to the file at once; a refused write throws EIniFileError and ends the saving there.
void SaveLayout(TvmIniFile& ini, const TMainLayout& layout);

} // namespace vmc
