// The rows of the job list: each carries the index of its job in the storage's job list, and every cell
// is computed from that job when asked.
#pragma once

#include "vl_listview.h"
#include "vmc_jobicons.h"

#include <QColor>
#include <QString>

namespace vmc {

class TJobStorage;
class TScheduler;
class TScheduledJob;

enum TJobColumn : int { jcName, jcSchedule, jcNextRun, jcLastRun, jcLastResult, jcCount };

// The text of a job in a column of the list; the last result comes from the run history, unless the job is
// overdue.
QString JobCellText(const TScheduledJob& job, int column, const TScheduler& scheduler);
// The row colour of a job: running, suspended, active, inactive, in this order of precedence.
QColor JobRowColor(const TScheduledJob& job);

class TJobRows : public TvmRowModel {
    Q_OBJECT
public:
    TJobRows(TJobStorage& storage, const TScheduler& scheduler, QObject* parent = nullptr);

    // The job of the row, or nullptr when the row's index names no job.
    TScheduledJob* Job(int row) const;
    // Title, program with its parameters, and schedule text.
    bool RowMatches(int row, const QString& needle) const override;

protected:
    QVariant CellData(int32_t data, int column, int role) const override;
    int CompareRows(int32_t a, int32_t b, int column) const override;

private:
    TScheduledJob* JobAt(int32_t index) const;
    QVariant Decoration(TScheduledJob& job, int column) const;
    QColor CellColor(const TScheduledJob& job, int column) const;

    TJobStorage& FStorage;
    const TScheduler& FScheduler;
    mutable TJobIcons FIcons;
};

} // namespace vmc
