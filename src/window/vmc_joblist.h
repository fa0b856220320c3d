// The job list of the page "Aufgaben&liste": one row per job of the storage's job list. A row carries only
// its job's index; every text, icon, colour and font is computed from the job whenever the view paints,
// and the rows are sorted only on the sort events of the list view (header click, a new row, the end of
// an update, the last results read at start), so a repaint after a run leaves every row in its place.
//
// Columns: 0 "Name" (icon and title), 1 "Geplante Ausführung", 2 "Nächste Laufzeit", 3 "Letzte Laufzeit",
// 4 "Letztes Ergebnis" (of the run history, in the colour of the log kind it resembles).
// Sort column -1 shows the order of the job file.
#pragma once

#include "vl_listview.h"

#include <memory>

namespace vmc {

class TJobStorage;
class TScheduler;
class TScheduledJob;
class TJobRows;

class TJobListView : public TvmListView {
    Q_OBJECT
public:
    // Object name "stJobs". The view keeps references to storage and history, which must outlive it.
    TJobListView(TJobStorage& storage, const TScheduler& scheduler, QWidget* parent = nullptr);
    ~TJobListView() override;

    // One row per job, indices 0 .. n-1, sorted once at the end. After a load, or whenever the job list
    // was replaced.
    void Rebuild();
    // Appends the row of the job just added at the end of the job list; it is sorted into place and
    // not selected.
    void AddJobRow();
    // Call after the job at index has been deleted from the job list: its row goes, later rows are
    // renumbered, the shown row after it (else the one before it) becomes the focused and selected row,
    // and the list is sorted again.
    void DeleteJobRow(int index);

    // The job index of the focused row, or -1.
    int SelectedJobIndex() const;
    // The job of the focused row, or nullptr.
    TScheduledJob* SelectedJob() const;
    // Focuses and selects the row of the job at index; -1 clears the focus.
    void SelectJob(int index);

    // Also from TvmListView: Repaint (every cell asked again, no sorting), SortColumn/SetSortColumn
    // (clamped to -1 .. 4), SortDescending/SetSortDescending, ColumnCount, ColumnWidth/SetColumnWidth.

signals:
    // The focused row changed (also to none).
    void SelectionChanged();
    // Enter or a double click on a row.
    void EditRequested();
    // Insert.
    void NewRequested();
    // Delete.
    void DeleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TJobStorage& FStorage;
    std::unique_ptr<TJobRows> FRows;
};

} // namespace vmc
