// The rows of the event log list: row r is entry r of the event log, so the rows follow the log as it
// appends at the end and trims at the front, and nothing is copied.
#pragma once

#include "vl_listview.h"

#include <QColor>
#include <QFont>
#include <QIcon>

#include <array>

namespace vmc {

class TEventLog;
enum TLogKind : uint8_t;

enum TLogColumn : int { lcKind, lcTime, lcText, lcCount };

// The row colour of an entry kind.
QColor LogKindColor(TLogKind kind);

class TLogRows : public TvmListModel {
    Q_OBJECT
public:
    explicit TLogRows(TEventLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The entry's text.
    bool RowMatches(int row, const QString& needle) const override;

private:
    QVariant Decoration(TLogKind kind) const;

    TEventLog& FLog;
    // The images of the kinds info, warning and error; output rows have none.
    std::array<QIcon, 3> FImages;
    QFont FOutputFont;
};

} // namespace vmc
