// The runs of the timeline sorted into one row per job, each row's runs in order of their start, kept in
// flat arrays so that drawing and pointing at a bar find their runs by binary search.
#pragma once

#include "vmc_runrecord.h"
#include "vmc_timeaxis.h"

#include <QHash>
#include <QVector>

#include <utility>
#include <vector>

namespace vmc {

struct TTimelineRow {
    QString FKey; // the job's id, or the title for runs of a job the history knew only by its title
    QString FTitle;
    std::vector<int64_t> FStartMs;
    std::vector<int64_t> FEndMs;
    // The latest end among the runs up to each one: it rises where the ends may not, so a binary search
    // over it finds the first run that still reaches into a span.
    std::vector<int64_t> FReachMs;
    std::vector<TRunResult> FResult;
    std::vector<qsizetype> FRun; // the run's place in the list of all runs

    qsizetype Count() const { return static_cast<qsizetype>(FStartMs.size()); }
};

// A bar as drawn: pixel columns [FLeft, FRight) and the worst outcome of the runs that share its columns.
struct TTimelineBar {
    int FLeft = 0;
    int FRight = 0;
    TRunResult FResult = rrOk;
};

// A run too short for the scale still shows this wide, so that it can be seen and pointed at.
inline constexpr int MinBarWidth = 3;

// Each job has a row of its own, also beside another job with the same title.
QString RowKey(const TRunRecord& run);

class TTimelineRows {
public:
    void Assign(QVector<TRunRecord> runs);
    // Returns the row of the run's job; a job seen for the first time gets a new row in title order.
    int Add(const TRunRecord& run);

    const QVector<TRunRecord>& Runs() const { return FRuns; }
    int Count() const { return static_cast<int>(FRows.size()); }
    const TTimelineRow& Row(int row) const { return FRows[static_cast<size_t>(row)]; }
    // The row of the job with this key (RowKey), or -1.
    int RowOf(const QString& key) const;
    // The place in Runs() of the job's run that started at startMs, or -1.
    qsizetype RunOf(const QString& key, int64_t startMs) const;
    // What became of the run's mail; returns its place, or -1 where the run is not among the rows.
    qsizetype SetMail(const QString& key, int64_t startMs, const QString& mail);

    // The bars of a row within the scale: runs that share a pixel column become one bar, which shows the
    // worst of their outcomes so that no failure disappears; a bar is MinBarWidth wide where the next
    // leaves room. The list is reused to spare allocations.
    void Bars(int row, const TTimeScale& scale, std::vector<TTimelineBar>& bars) const;
    // The pixel columns [first, second) that each series of repetitions spans within the scale, from the
    // start of the run that failed first to the end of its last repetition.
    void Series(int row, const TTimeScale& scale, std::vector<std::pair<int, int>>& spans) const;
    // The run whose bar covers the pixel column x of the row: the one started last among those that do.
    const TRunRecord* RunAt(int row, const TTimeScale& scale, double x) const;

private:
    void Insert(TTimelineRow& row, qsizetype run);
    int NewRow(const TRunRecord& run);

    QVector<TRunRecord> FRuns;
    std::vector<TTimelineRow> FRows;
};

} // namespace vmc
