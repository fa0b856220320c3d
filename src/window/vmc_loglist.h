// The event log list of the page "&Protokoll": one row per entry of the event log, oldest first, never
// sorted. Rows follow the log: the oldest leave from the front when the log trims itself, and the newest
// row the filter shows becomes the selected row without being scrolled to. The selection follows once the
// event loop runs again, so that a burst of entries (the output lines of a run) costs one layout of the view
// and not one per entry, which a list of many thousand rows could not afford.
//
// Columns: 0 "Typ" (the kind's image), 1 "Datum/Zeit", 2 "Mitteilung". Each row has its kind's colour;
// output rows are drawn in a monospace font.
#pragma once

#include "vl_listview.h"

#include <memory>

namespace vmc {

class TEventLog;
class TLogRows;

// The title in the first Aufgabe "<Titel>" of an entry's text, or empty.
QString JobTitleNamed(const QString& text);

class TLogListView : public TvmListView {
    Q_OBJECT
public:
    // Object name "stLog". The view keeps a reference to log, which must outlive it.
    explicit TLogListView(TEventLog& log, QWidget* parent = nullptr);
    ~TLogListView() override;

    // The selected row, or -1; the first of them where several are selected.
    int SelectedRow() const;
    // The selected entries, oldest first, and all entries the filter shows, as the log file has them, one
    // line each.
    QString SelectedLines() const;
    QString ShownLines() const;
    // The title of the job the selected entry names (Aufgabe "<Titel>"), or empty.
    QString SelectedJobTitle() const;

    // Also from TvmListView: ColumnCount, ColumnWidth/SetColumnWidth.

private:
    void EntriesAppended();
    void SelectNewest();

    QString Lines(const QList<int>& rows) const;

    TEventLog& FLog;
    std::unique_ptr<TLogRows> FRows;
    bool FSelectionPending = false;
};

} // namespace vmc
