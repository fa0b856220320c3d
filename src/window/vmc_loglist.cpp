/*
 * Shows the event log as a list over a row model the view itself owns, and answers a burst of
 * appended entries with one queued selection of the newest row.
 */
#include "vmc_loglist.h"

#include "vmc_datetime.h"
#include "vmc_eventlog.h"
#include "vmc_logrows.h"

namespace vmc {

TLogListView::TLogListView(TEventLog& log, QWidget* parent)
    : TvmListView(parent), FRows(std::make_unique<TLogRows>(log)) {
    setObjectName(QStringLiteral("stLog"));
    SetSortable(false);
    setModel(FRows.get());
    SetColumnDefaults(
        {{30, {}, true}, {100, {LogTimeText(EncodeDateTime(2026, 12, 15, 0, 0, 0))}}, {500, {}}});
    connect(&log, &TEventLog::EntriesAppended, this, &TLogListView::EntriesAppended);
}

TLogListView::~TLogListView() {
    setModel(nullptr); // the model goes before the view's base, which would still watch it
}

int TLogListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TLogListView::EntriesAppended() {
    if (FSelectionPending)
        return;
    // Stays set until SelectNewest runs: of 500 entries appended before the event loop turns
    // again, the first queues the call and the other 499 return above.
    FSelectionPending = true;
    QMetaObject::invokeMethod(this, &TLogListView::SelectNewest, Qt::QueuedConnection);
}

void TLogListView::SelectNewest() {
    FSelectionPending = false;
    SelectRow(model()->rowCount() - 1);
}

} // namespace vmc
