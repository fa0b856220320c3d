// The runs of the timeline as a table: one line per run with its job, start, end, duration, result,
// trigger, attempt and mail, sortable by every column and filtered by a text that the job's title, its
// program or the result contains. The rows are the timeline's own runs, read in place, never copied.
#pragma once

#include "vl_listview.h"
#include "vmc_runrecord.h"

#include <QCollator>
#include <QSortFilterProxyModel>

namespace vmc {

class TTimelineRows;

enum TRunColumn : int {
    rcTitle,
    rcStart,
    rcEnd,
    rcDuration,
    rcResult,
    rcTrigger,
    rcAttempt,
    rcMail,
    rcCount
};

// The run's place in the list of all runs (TTimelineRows::Runs), on every cell.
inline constexpr int RunIndexRole = Qt::UserRole;

class TRunTableModel : public TvmListModel {
    Q_OBJECT
public:
    explicit TRunTableModel(const TTimelineRows& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const TRunRecord& Run(int row) const;
    // Before the runs are replaced, and after; or one was appended at the end.
    void Clear();
    void Reload();
    void Appended();
    void Changed(qsizetype run);

private:
    const TTimelineRows& FRows;
    int FCount = 0;
};

class TRunTableFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TRunTableFilter(TRunTableModel& model, QObject* parent = nullptr);

    void SetText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // Times, durations and attempts by their values, texts as the user's language orders them; the runs
    // themselves are compared, as asking the model for values would cost most of a sort of many rows.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    TRunTableModel& FModel;
    QCollator FCollator;
    QString FText;
};

} // namespace vmc
