/*
 * Shows the event log as list rows and hands out its entries as text. An appended entry does not
 * select its row directly: EntriesAppended queues one SelectNewest, however many entries follow
 * before it runs. The text methods collect row numbers first and leave the formatting to Lines, so
 * a copied selection and a copy of the filtered list look alike.
 */
#include "vmc_loglist.h"

#include "vmc_datetime.h"
#include "vmc_eventlog.h"
#include "vmc_logrows.h"

#include <algorithm>

namespace vmc {

QString JobTitleNamed(const QString& text) {
    static const QString start = QStringLiteral("Aufgabe \"");
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return {};
    // In Aufgabe "Backup" beendet the start text is found at 0 and is 9 long, so begin is 9, end
    // is 15 and the title is Backup. A missing closing quote gives end -1, and that or an empty
    // title returns an empty string.
    const qsizetype begin = from + start.size();
    const qsizetype end = text.indexOf(u'"', begin);
    return end > begin ? text.mid(begin, end - begin) : QString();
}

TLogListView::TLogListView(TEventLog& log, QWidget* parent)
    : TvmListView(parent), FLog(log), FRows(std::make_unique<TLogRows>(log)) {
    setObjectName(QStringLiteral("stLog"));
    SetSortable(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    if (rows.isEmpty())
        return -1;
    // Qt does not promise the selected rows in row order.
    return std::min_element(rows.begin(), rows.end(),
                            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); })
        ->row();
}

QString TLogListView::SelectedLines() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return Lines(rows);
}

QString TLogListView::ShownLines() const {
    QList<int> rows;
    for (int row = 0; row < FLog.Count(); ++row)
        if (RowShown(row))
            rows.push_back(row);
    return Lines(rows);
}

QString TLogListView::Lines(const QList<int>& rows) const {
    QString lines;
    for (const int row : rows)
        lines += LogFileLine(FLog.Entry(row)) + u'\n';
    return lines;
}

QString TLogListView::SelectedJobTitle() const {
    const int row = SelectedRow();
    return row >= 0 ? JobTitleNamed(FLog.Entry(row).Text) : QString();
}

void TLogListView::EntriesAppended() {
    if (FSelectionPending)
        return;
    FSelectionPending = true;
    QMetaObject::invokeMethod(this, &TLogListView::SelectNewest, Qt::QueuedConnection);
}

void TLogListView::SelectNewest() {
    // Cleared before the selection, so that an entry arriving from now on queues the next call.
    FSelectionPending = false;
    SelectRow(LastShownRow());
}

} // namespace vmc
