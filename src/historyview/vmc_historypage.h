// The page "Verlauf": the timeline of the chosen span above the durations of the selected job, and the
// export of the shown runs as CSV. The page asks for its runs with RangeRequested and takes the answer
// in SetRuns; whoever keeps the history connects the two, and feeds each new run to AddRun.
#pragma once

#include "vmc_runrecord.h"

#include <QDateTime>
#include <QVector>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace vmc {

class TDurationChart;
class TTimelineView;

class THistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit THistoryPage(QWidget* parent = nullptr);

    TTimelineView& Timeline() { return *stVerlauf; }
    TDurationChart& DurationChart() { return *stVerlaufDauer; }
    QComboBox& RangeChoice() { return *cbVerlaufZeitraum; }

public slots:
    // Asks for the runs of the chosen span up to now.
    void RequestRange();
    // The runs of a span; an answer to anything but the latest request is stale and left out.
    void SetRuns(const QDateTime& fromUtc, const QDateTime& toUtc, const QVector<vmc::TRunRecord>& runs);
    void AddRun(const vmc::TRunRecord& run);
    // Asks for a file and writes the runs of the span into it, away from the user-interface thread.
    void Export();

signals:
    void RangeRequested(const QDateTime& fromUtc, const QDateTime& toUtc);
    // The user chose the job's row: its key is the job's id, or its title for runs of a job the
    // history knew only by its title.
    void JobSelected(const QString& key);
    // The user asked for the output of the run in this row of the history.
    void RunChosen(int64_t runId);
    // The export has ended; the error is empty when the file was written.
    void ExportFinished(const QString& fileName, const QString& error);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RangeChosen();
    void RowSelected(const QString& key);
    void ShowDurations();
    void ExportDone(const QString& fileName, const QString& error);

    QComboBox* cbVerlaufZeitraum = nullptr;
    QPushButton* btVerlaufAktualisieren = nullptr;
    QPushButton* btVerlaufExport = nullptr;
    TTimelineView* stVerlauf = nullptr;
    TDurationChart* stVerlaufDauer = nullptr;
    QDateTime FRequestedFrom;
    QDateTime FRequestedTo;
    bool FRequested = false;
    bool FLoaded = false;
};

} // namespace vmc
