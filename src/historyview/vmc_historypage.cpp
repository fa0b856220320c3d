#include "vmc_historypage.h"

#include "vl_fodlg.h"
#include "vl_message.h"
#include "vmc_clock.h"
#include "vmc_durationchart.h"
#include "vmc_runcsv.h"
#include "vmc_timeline.h"

#include <QComboBox>
#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QSplitter>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vmc {
namespace {

struct TRangeChoice {
    const char* Caption;
    int Hours;
};

constexpr TRangeChoice RangeChoices[] = {{"24 Stunden", 24}, {"7 Tage", 7 * 24}, {"30 Tage", 30 * 24}};

QDateTime NowUtc() {
    const TDateTimeParts now = DecodeDateTime(Now());
    return QDateTime(QDate(now.Date.Year, now.Date.Month, now.Date.Day),
                     QTime(now.Time.Hour, now.Time.Minute, now.Time.Second, now.Time.MSec))
        .toUTC();
}

// A spreadsheet reads the runs best in the order they started, whichever job they belong to.
QString WriteSorted(const QString& fileName, QVector<TRunRecord> runs) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TRunRecord& a, const TRunRecord& b) { return a.FStartUtc < b.FStartUtc; });
    return WriteRunsCsv(fileName, runs);
}

} // namespace

THistoryPage::THistoryPage(QWidget* parent) : QWidget(parent) {
    setObjectName("pnVerlauf");
    auto* label = new QLabel("&Zeitraum:", this);
    cbVerlaufZeitraum = new QComboBox(this);
    cbVerlaufZeitraum->setObjectName("cbVerlaufZeitraum");
    for (const TRangeChoice& choice : RangeChoices)
        cbVerlaufZeitraum->addItem(choice.Caption, choice.Hours);
    label->setBuddy(cbVerlaufZeitraum);
    btVerlaufAktualisieren = new QPushButton("A&ktualisieren", this);
    btVerlaufAktualisieren->setObjectName("btVerlaufAktualisieren");
    btVerlaufExport = new QPushButton("Verlauf e&xportieren...", this);
    btVerlaufExport->setObjectName("btVerlaufExport");
    auto* bar = new QHBoxLayout;
    bar->addWidget(label);
    bar->addWidget(cbVerlaufZeitraum);
    bar->addWidget(btVerlaufAktualisieren);
    bar->addStretch();
    bar->addWidget(btVerlaufExport);

    stVerlauf = new TTimelineView(this);
    stVerlauf->setObjectName("stVerlauf");
    stVerlaufDauer = new TDurationChart(this);
    stVerlaufDauer->setObjectName("stVerlaufDauer");
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("spVerlauf");
    splitter->addWidget(stVerlauf);
    splitter->addWidget(stVerlaufDauer);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter);

    connect(cbVerlaufZeitraum, &QComboBox::currentIndexChanged, this, &THistoryPage::RangeChosen);
    connect(btVerlaufAktualisieren, &QPushButton::clicked, this, &THistoryPage::RequestRange);
    connect(btVerlaufExport, &QPushButton::clicked, this, &THistoryPage::Export);
    connect(stVerlauf, &TTimelineView::RowSelected, this, &THistoryPage::RowSelected);
    connect(stVerlauf, &TTimelineView::RunChosen, this, &THistoryPage::RunChosen);
    connect(stVerlauf, &TTimelineView::VisibleRangeChanged, stVerlaufDauer, &TDurationChart::SetTimeRange);
}

void THistoryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!FRequested)
        RequestRange();
}

// A hidden page asks only when it is shown, so that a choice read from the layout loads nothing at start.
void THistoryPage::RangeChosen() {
    if (isVisible())
        RequestRange();
    else
        FRequested = false;
}

void THistoryPage::RequestRange() {
    FRequested = true;
    FRequestedTo = NowUtc();
    FRequestedFrom = FRequestedTo.addSecs(-int64_t{cbVerlaufZeitraum->currentData().toInt()} * 3600);
    emit RangeRequested(FRequestedFrom, FRequestedTo);
}

void THistoryPage::SetRuns(const QDateTime& fromUtc, const QDateTime& toUtc,
                           const QVector<TRunRecord>& runs) {
    if (FRequested && (fromUtc != FRequestedFrom || toUtc != FRequestedTo))
        return;
    FLoaded = true;
    stVerlauf->SetRuns(fromUtc, toUtc, runs);
    ShowDurations();
}

void THistoryPage::AddRun(const TRunRecord& run) {
    if (!FLoaded || run.FEndUtc.toMSecsSinceEpoch() < stVerlauf->FromMs())
        return; // the run is not in the span the page shows
    stVerlauf->AddRun(run);
    const int row = stVerlauf->SelectedRow();
    if (row >= 0 && stVerlauf->Rows().Row(row).FKey == RowKey(run))
        ShowDurations();
}

// The chart copies the row's runs, so it is told again whenever they change.
void THistoryPage::ShowDurations() {
    const int row = stVerlauf->SelectedRow();
    const TTimelineRow* runs = row >= 0 ? &stVerlauf->Rows().Row(row) : nullptr;
    stVerlaufDauer->SetJob(runs ? runs->FTitle : QString(), runs);
}

void THistoryPage::RowSelected(const QString& key) {
    ShowDurations();
    if (!key.isEmpty())
        emit JobSelected(key);
}

void THistoryPage::Export() {
    TvmSaveDialog dialog(this);
    dialog.Title = "Verlauf exportieren";
    dialog.Filter = "CSV-Dateien (*.csv)|*.csv|Alle Dateien|*.*";
    dialog.DefaultExt = "csv";
    dialog.InitialDir = QDir::homePath();
    dialog.FileName = "Verlauf.csv";
    if (!dialog.Execute())
        return;
    btVerlaufExport->setEnabled(false);
    const QString fileName = dialog.FileName;
    auto promise = std::make_shared<QPromise<QString>>();
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, fileName] {
        watcher->deleteLater();
        ExportDone(fileName, watcher->result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, fileName, runs = stVerlauf->Rows().Runs()] {
        promise->addResult(WriteSorted(fileName, runs));
        promise->finish();
    });
}

void THistoryPage::ExportDone(const QString& fileName, const QString& error) {
    btVerlaufExport->setEnabled(true);
    if (!error.isEmpty())
        VmMessageDlg("Verlauf exportieren",
                     "Der Verlauf konnte nicht in die Datei „" + fileName + "“ geschrieben werden:\n" + error,
                     vkError, {vbOk});
    emit ExportFinished(fileName, error);
}

} // namespace vmc
