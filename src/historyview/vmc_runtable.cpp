/*
 * Serves the timeline's runs as table cells, and sorts and filters them through a proxy. The model
 * keeps the number of rows it has announced in FCount, apart from the run list, so the list may
 * grow first and the views learn of it through Appended. When the list is replaced, Clear comes
 * before and Reload after, so that no view asks for a row of a list that is changing. The filter
 * reads the run records straight from the model by source row.
 */
#include "vmc_runtable.h"

#include "vl_textcolour.h"
#include "vmc_duration.h"
#include "vmc_eventlog.h"
#include "vmc_logrows.h"
#include "vmc_runtips.h"
#include "vmc_timelinerows.h"

#include <QApplication>

namespace vmc {
namespace {

// Stands in the order of TRunColumn, whose values are the column numbers.
const QStringList Captions = {"Aufgabe", "Start", "Ende", "Dauer", "Ergebnis", "Auslöser", "Versuch", "Mail"};

QVariant CellText(const TRunRecord& run, int column) {
    switch (column) {
    case rcTitle:
        return OneLineText(run.FTitle);
    case rcStart:
        return LocalTimeText(run.FStartUtc);
    case rcEnd:
        return LocalTimeText(run.FEndUtc);
    case rcDuration:
        return DurationText(run.DurationMs());
    case rcResult:
        return ResultText(run);
    case rcTrigger:
        return TriggerText(run.FTrigger);
    case rcAttempt:
        // Attempts count from 0, so the first one is shown as 1.
        return run.FAttempt + 1;
    case rcMail:
        return run.FMail;
    }
    return {};
}

QColor OutcomeColour(const TRunRecord& run) {
    return LogKindColor(ResultColourKind(ResultOf(run)));
}

} // namespace

TRunTableModel::TRunTableModel(const TTimelineRows& rows, QObject* parent)
    : TvmListModel(Captions, parent), FRows(rows) {}

int TRunTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FCount;
}

// The result's cell has the colour of its outcome, as its bar on the timeline and the job list have.
QVariant TRunTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FCount)
        return {};
    const TRunRecord& run = Run(index.row());
    const bool result = index.column() == rcResult;
    switch (role) {
    case Qt::DisplayRole:
        return CellText(run, index.column());
    case RunIndexRole:
        // A view behind the filter has other row numbers; this role still gives it the place in
        // the run list.
        return index.row();
    case Qt::BackgroundRole:
        return result ? QVariant(OutcomeColour(run)) : QVariant();
    case Qt::ForegroundRole:
        return result ? QVariant(ReadableTextColor(OutcomeColour(run), QApplication::palette())) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == rcAttempt || index.column() == rcDuration
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    case Qt::ToolTipRole:
        return RunToolTip(run);
    }
    return {};
}

// The row is not checked here, so callers must pass one that exists in the run list.
const TRunRecord& TRunTableModel::Run(int row) const {
    return FRows.Runs()[row];
}

void TRunTableModel::Clear() {
    beginResetModel();
    FCount = 0;
    endResetModel();
}

void TRunTableModel::Reload() {
    beginResetModel();
    FCount = static_cast<int>(FRows.Runs().size());
    endResetModel();
}

void TRunTableModel::Appended() {
    const auto count = static_cast<int>(FRows.Runs().size());
    // Does nothing when the list has not grown past what was announced. With 10 rows announced and
    // 11 runs present, row 10 is inserted.
    if (count <= FCount)
        return;
    beginInsertRows({}, FCount, count - 1);
    FCount = count;
    endInsertRows();
}

void TRunTableModel::Changed(qsizetype run) {
    // A run of -1, as SetMail returns for one it does not find, or a run not yet announced changes
    // no cell.
    if (run >= 0 && run < FCount)
        emit dataChanged(index(static_cast<int>(run), 0), index(static_cast<int>(run), rcCount - 1));
}

TRunTableFilter::TRunTableFilter(TRunTableModel& model, QObject* parent)
    : QSortFilterProxyModel(parent), FModel(model) {
    setSourceModel(&model);
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
    FCollator.setNumericMode(true);
}

void TRunTableFilter::SetText(const QString& text) {
    FText = text.trimmed();
    // The rows are judged again at once; a text of blanks was trimmed to nothing and lets every
    // run through.
    invalidateRowsFilter();
}

bool TRunTableFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (FText.isEmpty())
        return true;
    const TRunRecord& run = FModel.Run(sourceRow);
    return run.FTitle.contains(FText, Qt::CaseInsensitive) ||
           run.FProgram.contains(FText, Qt::CaseInsensitive) ||
           ResultText(run).contains(FText, Qt::CaseInsensitive);
}

bool TRunTableFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Both indexes belong to the source model, so their rows are places in the run list and need
    // no mapping.
    const TRunRecord& a = FModel.Run(left.row());
    const TRunRecord& b = FModel.Run(right.row());
    switch (left.column()) {
    case rcStart:
        return a.FStartUtc.toMSecsSinceEpoch() < b.FStartUtc.toMSecsSinceEpoch();
    case rcEnd:
        return a.FEndUtc.toMSecsSinceEpoch() < b.FEndUtc.toMSecsSinceEpoch();
    case rcDuration:
        return a.DurationMs() < b.DurationMs();
    case rcAttempt:
        return a.FAttempt < b.FAttempt;
    case rcTitle:
        return FCollator.compare(a.FTitle, b.FTitle) < 0;
    }
    // The other columns are ordered by the text they show. The numeric mode puts "Job 2" before
    // "Job 10".
    return FCollator.compare(CellText(a, left.column()).toString(), CellText(b, right.column()).toString()) <
           0;
}

} // namespace vmc
