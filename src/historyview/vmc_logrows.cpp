/*
 * Presents the event log as a list model of three columns: kind, time and text. A cell is read
 * from its log entry when a view asks for it, and the log's signals before and after a trim or an
 * append become the model's begin and end calls, so views follow the log while it changes. Output
 * entries are treated apart: they show no time and no image, and use a fixed-pitch font.
 */
#include "vmc_logrows.h"

#include "vmc_eventlog.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyle>

namespace vmc {
namespace {

QFont OutputFont() {
    QFont font;
    // The system's fixed font stands in where Lucida Console is not installed.
    font.setFamilies(
        {QStringLiteral("Lucida Console"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

} // namespace

QColor LogKindColor(TLogKind kind) {
    switch (kind) {
    case lkInfo:
        return {204, 255, 204};
    case lkWarning:
        return {255, 204, 204};
    case lkError:
        return {238, 238, 255};
    case lkOutput:
        break;
    }
    return {238, 238, 238};
}

TLogRows::TLogRows(TEventLog& log, QObject* parent)
    : TvmListModel({QStringLiteral("Typ"), QStringLiteral("Datum/Zeit"), QStringLiteral("Mitteilung")},
                   parent),
      FLog(log), FOutputFont(OutputFont()) {
    QStyle* style = QApplication::style();
    FImages = {style->standardIcon(QStyle::SP_MessageBoxInformation),
               style->standardIcon(QStyle::SP_MessageBoxWarning),
               style->standardIcon(QStyle::SP_MessageBoxCritical)};
    // Entries go from the front, so a count of 3 removes rows 0 to 2. The count must be at least
    // 1, as 0 would give the invalid range 0 to -1.
    connect(&log, &TEventLog::EntriesAboutToBeTrimmed, this,
            [this](int count) { beginRemoveRows({}, 0, count - 1); });
    connect(&log, &TEventLog::EntriesTrimmed, this, [this] { endRemoveRows(); });
    connect(&log, &TEventLog::EntriesAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&log, &TEventLog::EntriesAppended, this, [this] { endInsertRows(); });
}

int TLogRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FLog.Count();
}

QVariant TLogRows::data(const QModelIndex& index, int role) const {
    // Checked before the row is used to reach into the log, so an index past its end gives an
    // empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TLogEntry& entry = FLog.Entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // shown only for a cell that is cut off
        if (index.column() == lcTime)
            return entry.Kind == lkOutput ? QString() : LogTimeText(entry.Time);
        return index.column() == lcText ? entry.Text : QString();
    case Qt::DecorationRole:
        return index.column() == lcKind ? Decoration(entry.Kind) : QVariant();
    case Qt::BackgroundRole:
        return LogKindColor(entry.Kind);
    case Qt::FontRole:
        return entry.Kind == lkOutput ? QVariant(FOutputFont) : QVariant();
    default:
        return {};
    }
}

bool TLogRows::RowMatches(int row, const QString& needle) const {
    return FLog.Entry(row).Text.contains(needle, Qt::CaseInsensitive);
}

QVariant TLogRows::Decoration(TLogKind kind) const {
    if (kind == lkOutput)
        return {};
    // The kind is itself the index, so the order of FImages must follow the values of TLogKind.
    return FImages.at(kind);
}

} // namespace vmc
