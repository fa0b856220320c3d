// The list view both lists of the main window rest on: a flat, whole-row tree view whose cells are asked
// from the program when painted, with a filter that hides the rows not matching a text, and a row model
// whose rows carry one integer of user data and are put in order only when the program asks for it.
#pragma once

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeView>

#include <cstdint>
#include <vector>

namespace vmc {

// A flat table with fixed column captions; subclasses give the rows and their cells.
class TvmListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TvmListModel(QStringList captions, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // True when the row's texts contain needle, which is not empty, ignoring case; by default the texts of
    // its cells.
    virtual bool RowMatches(int row, const QString& needle) const;

private:
    QStringList FCaptions;
};

// Rows that carry user data, in the order shown. Subclasses answer for the cells of a row from its data
// and compare two rows' data; the model never sorts by itself.
class TvmRowModel : public TvmListModel {
    Q_OBJECT
public:
    using TvmListModel::TvmListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Puts the rows in order of CompareRows for column (-1: no column); descending reverses the order.
    // Rows that compare equal keep their places.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void AppendRow(int32_t data);
    void RemoveRow(int row);
    void Clear();
    int32_t RowData(int row) const { return FRows.at(static_cast<size_t>(row)); }
    void SetRowData(int row, int32_t data) { FRows.at(static_cast<size_t>(row)) = data; }
    // The row carrying data, or -1.
    int FindRow(int32_t data) const;

protected:
    // The value of role for a cell of the row that carries data.
    virtual QVariant CellData(int32_t data, int column, int role) const = 0;
    // Negative, 0 or positive as the row with a sorts before, with or after the row with b in ascending
    // order of column; column is -1 when the list has no sort column.
    virtual int CompareRows(int32_t a, int32_t b, int column) const = 0;

private:
    std::vector<int32_t> FRows;
};

// The width a column starts with: its design width, meant for the 8-point font of Windows, and texts
// the column typically shows, which it must show in full in the font in use.
struct TvmColumnDefault {
    int DesignWidth;
    QStringList TypicalTexts;
    bool WithIcon = false;
};

// The view. It sorts its model (through QAbstractItemModel::sort) only on the sort events: a change of the
// sort column or direction, a row inserted outside an update, and the end of an update. Header clicks:
// left on the sort column reverses the direction, left on another column makes it the sort column, right
// anywhere means no sort column and ascending order, middle does nothing.
//
// The filter hides the rows whose model says they do not match (TvmListModel::RowMatches); rows keep
// their numbers and their order, and sorting goes on under it. A row the filter hides is not selected:
// the view keeps the selection the user or the program made and shows the part of it that the filter
// leaves, so that the whole of it is back once the filter lets its rows show again.
class TvmListView : public QTreeView {
    Q_OBJECT
public:
    explicit TvmListView(QWidget* parent = nullptr);

    // Header captions come from the model. Each design width grows as the font in use is wider than the
    // one it was meant for, and further where a typical text would not fit.
    void SetColumnDefaults(const std::vector<TvmColumnDefault>& columns);
    int DefaultWidth(const TvmColumnDefault& column) const;
    // Room a cell's text (and icon) needs, margins included.
    int NeededWidth(const QString& text, const QFont& font, bool withIcon) const;
    // True when the cell's text does not fit its column; its tool tip then shows the whole text.
    bool CellElided(const QModelIndex& index) const;
    int ColumnCount() const;
    int ColumnWidth(int column) const { return columnWidth(column); }
    void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }

    // Keeps the selection of the new model's rows for the filter.
    void setModel(QAbstractItemModel* model) override;

    // A list that does not sort shows no sort arrows and ignores header clicks.
    void SetSortable(bool sortable);
    bool Sortable() const { return FSortable; }
    // -1 for none; a value below -1 becomes -1, one above the last column the last column.
    int SortColumn() const { return FSortColumn; }
    void SetSortColumn(int column);
    bool SortDescending() const { return FSortDescending; }
    void SetSortDescending(bool descending);

    // No painting and no sorting in between; the outermost EndUpdate sorts once. Updates nest.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    // Cells are asked again for their texts, images and colours; rows keep their places.
    void Repaint();
    void RepaintRow(int row);
    // Sorts the rows once by the sort column, for values of that column that changed all at once.
    void SortNow();

    // The focused row, or -1.
    int FocusedRow() const;
    // Focuses and selects row (-1: none), clearing any other selection. A row the filter hides is shown
    // by clearing the filter: the program was asked to show it.
    void FocusRow(int row);
    // Selects row without focusing or scrolling to it; not a row the filter hides.
    void SelectRow(int row);

    // The filter's text; empty shows every row.
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& text);
    // Asks every row again whether it matches, for texts that changed.
    void RefreshFilter();
    bool RowShown(int row) const;
    // The shown row after row, else the shown row before it, else -1.
    int ShownNeighbour(int row) const;
    // The last shown row, or -1.
    int LastShownRow() const;

signals:
    void FilterChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tool tips only for cells whose text is cut off.
    bool viewportEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    // A removed focused row leaves no focus behind, instead of handing it on to a neighbour and scrolling
    // there: the event log removes its oldest rows at every entry.
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void HeaderClicked(Qt::MouseButton button, int column);
    void ShowSortIndicator();
    bool Matches(int row) const;
    void HideUnmatched(int first, int last);
    void KeepSelection();
    void ShowKeptSelection();

    bool FSortable = true;
    int FSortColumn = -1;
    bool FSortDescending = false;
    int FUpdateCount = 0;
    QString FFilter;
    // The selection as made, rows the filter hides included, and its focused row.
    QList<QPersistentModelIndex> FKeptRows;
    QPersistentModelIndex FKeptCurrent;
    bool FFiltering = false;
};

} // namespace vmc
