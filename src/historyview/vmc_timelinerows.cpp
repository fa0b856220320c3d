#include "vmc_timelinerows.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vmc {
namespace {

// The order in which outcomes outweigh each other where bars merge.
constexpr std::array<int, RunResultCount> Weight = {
    0, // rrOk
    6, // rrFailed
    4, // rrTimedOut
    2, // rrAborted
    5, // rrNotStarted
    1, // rrSkipped
    3, // rrInterrupted
};

TRunResult Worse(TRunResult a, TRunResult b) {
    return Weight.at(a) >= Weight.at(b) ? a : b;
}

bool TitleLess(const QString& a, const QString& b) {
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

// Rows stand in the order of their titles; rows of one title in the order of their keys.
bool RowBefore(const TTimelineRow& row, const TRunRecord& run) {
    if (row.FTitle != run.FTitle)
        return TitleLess(row.FTitle, run.FTitle);
    return row.FKey < RowKey(run);
}

// Short bars grow to MinBarWidth where there is room, but never into the next bar: widened before the
// merge, a job that runs every few minutes would become one bar in the worst colour of all its runs. The
// last bar may grow past the span's right end, where the runs of the last minutes lie, into the margin.
void Widen(std::vector<TTimelineBar>& bars, int right) {
    for (size_t i = 0; i < bars.size(); ++i) {
        const int limit = i + 1 < bars.size() ? bars[i + 1].FLeft : right;
        bars[i].FRight = std::max(bars[i].FRight, std::min(limit, bars[i].FLeft + MinBarWidth));
    }
}

qsizetype FirstReaching(const TTimelineRow& row, int64_t ms) {
    return std::lower_bound(row.FReachMs.begin(), row.FReachMs.end(), ms) - row.FReachMs.begin();
}

} // namespace

QString RowKey(const TRunRecord& run) {
    return run.FJobId.isEmpty() ? run.FTitle : run.FJobId;
}

// A job keeps its row under a new title: the row takes the title of its latest run.
void TTimelineRows::Assign(QVector<TRunRecord> runs) {
    FRuns = std::move(runs);
    FRows.clear();
    QHash<QString, std::vector<qsizetype>> byKey;
    for (qsizetype i = 0; i < FRuns.size(); ++i)
        byKey[RowKey(FRuns[i])].push_back(i);
    for (auto& members : byKey) {
        std::stable_sort(members.begin(), members.end(), [this](qsizetype a, qsizetype b) {
            return FRuns[a].FStartUtc < FRuns[b].FStartUtc;
        });
        TTimelineRow& row = FRows.emplace_back();
        row.FKey = RowKey(FRuns[members.back()]);
        row.FTitle = FRuns[members.back()].FTitle;
        for (qsizetype run : members)
            Insert(row, run);
    }
    std::sort(FRows.begin(), FRows.end(), [](const TTimelineRow& a, const TTimelineRow& b) {
        return a.FTitle != b.FTitle ? TitleLess(a.FTitle, b.FTitle) : a.FKey < b.FKey;
    });
}

int TTimelineRows::Add(const TRunRecord& run) {
    int row = RowOf(RowKey(run));
    if (row < 0)
        row = NewRow(run);
    FRuns.append(run);
    Insert(FRows[static_cast<size_t>(row)], FRuns.size() - 1);
    return row;
}

int TTimelineRows::RowOf(const QString& key) const {
    const auto found =
        std::find_if(FRows.begin(), FRows.end(), [&key](const TTimelineRow& row) { return row.FKey == key; });
    return found != FRows.end() ? static_cast<int>(found - FRows.begin()) : -1;
}

qsizetype TTimelineRows::RunOf(const QString& key, int64_t startMs) const {
    const int row = RowOf(key);
    if (row < 0)
        return -1;
    const TTimelineRow& runs = Row(row);
    const auto found = std::lower_bound(runs.FStartMs.begin(), runs.FStartMs.end(), startMs);
    if (found == runs.FStartMs.end() || *found != startMs)
        return -1;
    return runs.FRun[static_cast<size_t>(found - runs.FStartMs.begin())];
}

qsizetype TTimelineRows::SetMail(const QString& key, int64_t startMs, const QString& mail) {
    const qsizetype run = RunOf(key, startMs);
    if (run >= 0)
        FRuns[run].FMail = mail;
    return run;
}

int TTimelineRows::NewRow(const TRunRecord& run) {
    const auto place = std::lower_bound(FRows.begin(), FRows.end(), run, RowBefore);
    TTimelineRow row;
    row.FKey = RowKey(run);
    row.FTitle = run.FTitle;
    const auto inserted = FRows.insert(place, std::move(row));
    return static_cast<int>(inserted -
                            FRows.begin()); // begin() only after the insertion may have moved the rows
}

// Runs arrive in order of their start nearly always, so the place is the end and only the last reach is
// computed; a late arrival moves the runs after it and recomputes their reach.
void TTimelineRows::Insert(TTimelineRow& row, qsizetype run) {
    const TRunRecord& record = FRuns[run];
    const int64_t start = record.FStartUtc.toMSecsSinceEpoch();
    const int64_t end = std::max<int64_t>(start, record.FEndUtc.toMSecsSinceEpoch());
    const auto place = static_cast<size_t>(std::upper_bound(row.FStartMs.begin(), row.FStartMs.end(), start) -
                                           row.FStartMs.begin());
    const auto at = [place](auto& list) { return list.begin() + static_cast<std::ptrdiff_t>(place); };
    row.FStartMs.insert(at(row.FStartMs), start);
    row.FEndMs.insert(at(row.FEndMs), end);
    row.FResult.insert(at(row.FResult), ResultOf(record));
    row.FRun.insert(at(row.FRun), run);
    row.FReachMs.insert(at(row.FReachMs), end);
    for (size_t i = place; i < row.FReachMs.size(); ++i)
        row.FReachMs[i] = i == 0 ? row.FEndMs[i] : std::max(row.FReachMs[i - 1], row.FEndMs[i]);
}

void TTimelineRows::Bars(int rowIndex, const TTimeScale& scale, std::vector<TTimelineBar>& bars) const {
    bars.clear();
    const TTimelineRow& row = Row(rowIndex);
    const int right = scale.FLeft + scale.FWidth;
    for (qsizetype i = FirstReaching(row, scale.FFromMs); i < row.Count() && row.FStartMs[i] <= scale.FToMs;
         ++i) {
        if (row.FEndMs[i] < scale.FFromMs)
            continue; // an earlier long run keeps the reach up; this one ended before the span
        const int left = std::max(scale.FLeft, static_cast<int>(std::floor(scale.X(row.FStartMs[i]))));
        const int end = static_cast<int>(std::ceil(scale.X(row.FEndMs[i])));
        const int barRight = std::min(right, std::max(end, left + 1));
        if (!bars.empty() && left < bars.back().FRight) {
            bars.back().FRight = std::max(bars.back().FRight, barRight);
            bars.back().FResult = Worse(bars.back().FResult, row.FResult[i]);
        } else {
            bars.push_back({left, barRight, row.FResult[i]});
        }
    }
    Widen(bars, right + MinBarWidth);
}

// A repetition belongs to the series of the run before it in its row: the same job never runs twice at once.
void TTimelineRows::Series(int rowIndex, const TTimeScale& scale,
                           std::vector<std::pair<int, int>>& spans) const {
    spans.clear();
    const TTimelineRow& row = Row(rowIndex);
    const int right = scale.FLeft + scale.FWidth;
    for (qsizetype i = std::max<qsizetype>(1, FirstReaching(row, scale.FFromMs));
         i < row.Count() && row.FStartMs[i - 1] <= scale.FToMs; ++i) {
        if (FRuns[row.FRun[static_cast<size_t>(i)]].FAttempt == 0)
            continue;
        const int left = std::max(scale.FLeft, static_cast<int>(std::floor(scale.X(row.FStartMs[i - 1]))));
        const int end = std::min(right, static_cast<int>(std::ceil(scale.X(row.FEndMs[i]))) + MinBarWidth);
        if (!spans.empty() && left <= spans.back().second)
            spans.back().second = std::max(spans.back().second, end);
        else
            spans.emplace_back(left, end);
    }
}

const TRunRecord* TTimelineRows::RunAt(int rowIndex, const TTimeScale& scale, double x) const {
    if (rowIndex < 0 || rowIndex >= Count())
        return nullptr;
    const TTimelineRow& row = Row(rowIndex);
    const int64_t ms = scale.MsAt(x);
    // A bar is at least MinBarWidth wide, and one more pixel of slack forgives the rounding of its edges.
    const auto reachOf = [&](qsizetype i) {
        return std::max(row.FEndMs[i],
                        row.FStartMs[i] + static_cast<int64_t>(MinBarWidth * scale.MsPerPixel()));
    };
    const auto slack = static_cast<int64_t>(scale.MsPerPixel());
    qsizetype i =
        std::upper_bound(row.FStartMs.begin(), row.FStartMs.end(), ms + slack) - row.FStartMs.begin();
    const int64_t longest = static_cast<int64_t>(MinBarWidth * scale.MsPerPixel());
    for (--i; i >= 0 && row.FReachMs[i] + longest + slack >= ms; --i)
        if (reachOf(i) + slack >= ms)
            return &FRuns[row.FRun[static_cast<size_t>(i)]];
    return nullptr;
}

} // namespace vmc
