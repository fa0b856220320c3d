// The page "Verlauf": the timeline of the chosen span above the durations of the selected job and the
// table of its runs with the first output of the chosen one, and the export of the shown runs as CSV.
// Choosing a run in the table selects its job's row on the timeline, a click on the timeline the run. The
// page asks for its runs with RangeRequested and takes the answer in SetRuns; whoever keeps the history
// connects the two, and feeds each new run to AddRun.
#pragma once

#include "vmc_runrecord.h"

#include <QDateTime>
#include <QVector>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

namespace vmc {

class TDurationChart;
class TRunTableFilter;
class TRunTableModel;
class TTimelineView;

class THistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit THistoryPage(QWidget* parent = nullptr);

    TTimelineView& Timeline() { return *stVerlauf; }
    TDurationChart& DurationChart() { return *stVerlaufDauer; }
    QComboBox& RangeChoice() { return *cbVerlaufZeitraum; }
    QTreeView& RunTable() { return *tvVerlaufLaeufe; }
    QLineEdit& Filter() { return *edHistoryFilter; }
    QPlainTextEdit& Output() { return *meVerlaufAusgabe; }
    // The run chosen in the table, its place in Timeline().Rows().Runs(), or -1.
    qsizetype ChosenRun() const;
    // Selects the row of the job with this key (its id, or its title for runs the history knew only by
    // it), now or once the runs of the span have come.
    void SelectJob(const QString& key);

public slots:
    // Asks for the runs of the chosen span up to now.
    void RequestRange();
    // The runs of a span; an answer to anything but the latest request is stale and left out.
    void SetRuns(const QDateTime& fromUtc, const QDateTime& toUtc, const QVector<vmc::TRunRecord>& runs);
    void AddRun(const vmc::TRunRecord& run);
    // What became of the mail of the job's run that started at startUtc.
    void SetMail(const QString& jobId, const QDateTime& startUtc, const QString& mail);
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
    QWidget* CreateRunTable();
    void TableRunChosen();
    void FilterChanged(const QString& text);
    // Makes the run the current row of the table, where the filter shows it.
    void ChooseRun(qsizetype run);
    // The latest run of the timeline's selected row, unless the chosen run is one of that row already.
    void ChooseRunOfRow();

    QComboBox* cbVerlaufZeitraum = nullptr;
    QPushButton* btVerlaufAktualisieren = nullptr;
    QPushButton* btVerlaufExport = nullptr;
    TTimelineView* stVerlauf = nullptr;
    TDurationChart* stVerlaufDauer = nullptr;
    TRunTableModel* FRunTable = nullptr;
    TRunTableFilter* FRunFilter = nullptr;
    QLineEdit* edHistoryFilter = nullptr;
    QTreeView* tvVerlaufLaeufe = nullptr;
    QPlainTextEdit* meVerlaufAusgabe = nullptr;
    bool FChoosing = false; // the table and the timeline follow each other without echo
    QDateTime FRequestedFrom;
    QDateTime FRequestedTo;
    bool FRequested = false;
    bool FLoaded = false;
};

} // namespace vmc
