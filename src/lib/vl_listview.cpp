#include "vl_listview.h"

#include "vl_textcolour.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <unordered_map>

namespace vmc {

namespace {

// The average width of a letter in the 8-point font of Windows that the design widths were made for.
constexpr double DesignAverageCharWidth = 6.0;

// The rows keep the fixed colours the program gives them under every desktop theme; their text takes the
// theme's colour only where it can be read on them.
class TvmCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->backgroundBrush.style() == Qt::NoBrush)
            return;
        const QColor text = ReadableTextColor(option->backgroundBrush.color(), option->palette);
        option->palette.setColor(QPalette::Text, text);
        option->palette.setColor(QPalette::WindowText, text);
    }
};

double AverageCharWidth(const QFontMetrics& metrics) {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return metrics.horizontalAdvance(letters) / double(letters.size());
}

} // namespace

TvmListModel::TvmListModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), FCaptions(std::move(captions)) {}

int TvmListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FCaptions.size());
}

QVariant TvmListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= FCaptions.size())
        return {};
    return FCaptions.at(section);
}

bool TvmListModel::RowMatches(int row, const QString& needle) const {
    for (int column = 0; column < columnCount(); ++column)
        if (index(row, column).data(Qt::DisplayRole).toString().contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

int TvmRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TvmRowModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The view shows a tool tip only for a cell that is cut off; it is the cell's whole text.
    return CellData(RowData(index.row()), index.column(), role == Qt::ToolTipRole ? Qt::DisplayRole : role);
}

void TvmRowModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int32_t> dataBefore;
    dataBefore.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        dataBefore.push_back(RowData(index.row()));

    const bool descending = order == Qt::DescendingOrder;
    std::stable_sort(FRows.begin(), FRows.end(), [&](int32_t a, int32_t b) {
        const int c = CompareRows(a, b, column);
        return descending ? c > 0 : c < 0;
    });

    // A filter keeps a persistent index for every row it hides; one look-up each keeps the sort linear in
    // them.
    std::unordered_map<int32_t, int> rowOf;
    if (!before.isEmpty())
        for (size_t row = 0; row < FRows.size(); ++row)
            rowOf.emplace(FRows[row], static_cast<int>(row));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(rowOf.at(dataBefore[static_cast<size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TvmRowModel::AppendRow(int32_t data) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    FRows.push_back(data);
    endInsertRows();
}

void TvmRowModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
}

void TvmRowModel::Clear() {
    beginResetModel();
    FRows.clear();
    endResetModel();
}

int TvmRowModel::FindRow(int32_t data) const {
    const auto it = std::find(FRows.begin(), FRows.end(), data);
    return it == FRows.end() ? -1 : static_cast<int>(it - FRows.begin());
}

TvmListView::TvmListView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new TvmCellDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // the view sorts only on its own sort events
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsClickable(true);
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column) { HeaderClicked(Qt::LeftButton, column); });
    SetSortable(true);
}

void TvmListView::SetColumnDefaults(const std::vector<TvmColumnDefault>& columns) {
    for (size_t i = 0; i < columns.size(); ++i)
        setColumnWidth(static_cast<int>(i), DefaultWidth(columns[i]));
}

int TvmListView::DefaultWidth(const TvmColumnDefault& column) const {
    // Rows may be drawn in bold, which is the widest their texts get.
    QFont bold = font();
    bold.setBold(true);
    const double scale = std::max(1.0, AverageCharWidth(fontMetrics()) / DesignAverageCharWidth);
    int width = qRound(column.DesignWidth * scale);
    // The empty text gives the room of the icon alone.
    for (const QString& text : QStringList{QString()} + column.TypicalTexts)
        width = std::max(width, NeededWidth(text, bold, column.WithIcon));
    return width;
}

int TvmListView::NeededWidth(const QString& text, const QFont& font, bool withIcon) const {
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int icon = withIcon ? iconSize().width() + 2 * margin : 0;
    return QFontMetrics(font).horizontalAdvance(text) + 2 * margin + icon;
}

bool TvmListView::CellElided(const QModelIndex& index) const {
    const QVariant font = index.data(Qt::FontRole);
    const bool withIcon = !index.data(Qt::DecorationRole).isNull();
    return NeededWidth(index.data(Qt::DisplayRole).toString(),
                       font.isNull() ? this->font() : font.value<QFont>(),
                       withIcon) > columnWidth(index.column());
}

int TvmListView::ColumnCount() const {
    return model() ? model()->columnCount() : 0;
}

void TvmListView::SetSortable(bool sortable) {
    FSortable = sortable;
    header()->setSortIndicatorShown(sortable);
    ShowSortIndicator();
}

void TvmListView::SetSortColumn(int column) {
    const int clamped = std::clamp(column, -1, std::max(ColumnCount() - 1, -1));
    if (clamped == FSortColumn)
        return;
    FSortColumn = clamped;
    SortNow();
}

void TvmListView::SetSortDescending(bool descending) {
    if (descending == FSortDescending)
        return;
    FSortDescending = descending;
    SortNow();
}

void TvmListView::BeginUpdate() {
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TvmListView::EndUpdate() {
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    SortNow();
    setUpdatesEnabled(true);
}

void TvmListView::Repaint() {
    viewport()->update();
}

void TvmListView::RepaintRow(int row) {
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QRect first = visualRect(model()->index(row, 0));
    viewport()->update(QRect(0, first.top(), viewport()->width(), first.height()));
}

int TvmListView::FocusedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TvmListView::FocusRow(int row) {
    if (!model() || row < 0 || row >= model()->rowCount()) {
        selectionModel()->clear();
        return;
    }
    if (!RowShown(row))
        SetFilter({});
    selectionModel()->setCurrentIndex(model()->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TvmListView::SelectRow(int row) {
    if (!RowShown(row))
        return;
    selectionModel()->select(model()->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TvmListView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    FKeptRows.clear();
    FKeptCurrent = QPersistentModelIndex();
    if (!model)
        return;
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TvmListView::KeepSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TvmListView::KeepSelection);
}

void TvmListView::SetFilter(const QString& text) {
    if (text == FFilter)
        return;
    FFilter = text;
    RefreshFilter();
    emit FilterChanged(text);
}

void TvmListView::RefreshFilter() {
    if (!model())
        return;
    FFiltering = true;
    HideUnmatched(0, model()->rowCount() - 1);
    ShowKeptSelection();
    FFiltering = false;
}

bool TvmListView::RowShown(int row) const {
    return model() && row >= 0 && row < model()->rowCount() && !isRowHidden(row, {});
}

int TvmListView::ShownNeighbour(int row) const {
    if (!RowShown(row))
        return -1;
    const QModelIndex at = model()->index(row, 0);
    QModelIndex next = indexBelow(at);
    if (!next.isValid())
        next = indexAbove(at);
    return next.isValid() ? next.row() : -1;
}

int TvmListView::LastShownRow() const {
    for (int row = model() ? model()->rowCount() - 1 : -1; row >= 0; --row)
        if (!isRowHidden(row, {}))
            return row;
    return -1;
}

bool TvmListView::Matches(int row) const {
    const auto* rows = qobject_cast<const TvmListModel*>(model());
    return FFilter.isEmpty() || !rows || rows->RowMatches(row, FFilter);
}

void TvmListView::HideUnmatched(int first, int last) {
    for (int row = first; row <= last; ++row)
        if (const bool hide = !Matches(row); hide != isRowHidden(row, {}))
            setRowHidden(row, {}, hide);
}

void TvmListView::KeepSelection() {
    if (FFiltering)
        return;
    FKeptRows.clear();
    for (const QModelIndex& row : selectionModel()->selectedRows())
        FKeptRows.push_back(row);
    FKeptCurrent = currentIndex();
}

void TvmListView::ShowKeptSelection() {
    QItemSelection shown;
    for (const QPersistentModelIndex& row : std::as_const(FKeptRows))
        if (RowShown(row.row()))
            shown.select(row, row);
    selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (FKeptCurrent.isValid() && RowShown(FKeptCurrent.row())) {
        selectionModel()->setCurrentIndex(FKeptCurrent, QItemSelectionModel::NoUpdate);
        scrollTo(FKeptCurrent);
    } else if (currentIndex().isValid() && !RowShown(currentIndex().row())) {
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
}

bool TvmListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton || mouse->button() == Qt::MiddleButton) {
            HeaderClicked(mouse->button(), header()->logicalIndexAt(mouse->position().toPoint()));
            return true;
        }
    }
    return QTreeView::eventFilter(watched, event);
}

bool TvmListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QModelIndex index = indexAt(static_cast<QHelpEvent*>(event)->pos());
        if (!index.isValid() || !CellElided(index)) {
            QToolTip::hideText();
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

void TvmListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTreeView::rowsInserted(parent, start, end);
    if (!FFilter.isEmpty() && !parent.isValid())
        HideUnmatched(start, end);
    if (!Updating())
        SortNow();
}

void TvmListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    const int focused = FocusedRow();
    if (!parent.isValid() && focused >= start && focused <= end)
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void TvmListView::HeaderClicked(Qt::MouseButton button, int column) {
    if (!FSortable) {
        ShowSortIndicator(); // a click must not leave an arrow on a list that does not sort
        return;
    }
    if (button == Qt::RightButton) {
        FSortColumn = -1;
        FSortDescending = false;
        SortNow();
    } else if (button == Qt::LeftButton && column >= 0) {
        if (column == FSortColumn)
            FSortDescending = !FSortDescending;
        else
            FSortColumn = column;
        SortNow();
    }
}

void TvmListView::SortNow() {
    ShowSortIndicator();
    if (FSortable && !Updating() && model())
        model()->sort(FSortColumn, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TvmListView::ShowSortIndicator() {
    // The header flips its own arrow on a click; the arrow is set afterwards so that it shows this
    // view's rules.
    const QSignalBlocker block(header());
    header()->setSortIndicator(FSortable ? FSortColumn : -1,
                               FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

} // namespace vmc
