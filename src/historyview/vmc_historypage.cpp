/*
 * Builds the history page and keeps the timeline, the duration chart, the filtered run table and
 * the output field in step. The runs live in the timeline's rows, where the table model reads
 * them, while the chart holds a copy, so new runs have to be made known to both. RequestRange
 * notes the span it asks for, and SetRuns compares each answer with it. A run is passed between
 * the views as its position in the timeline's runs, and FChoosing stops one view's change from
 * coming back through the other. Export writes a copy of the runs on a pool thread and reports
 * back through a future.
 */
#include "vmc_historypage.h"

#include "vl_fodlg.h"
#include "vl_message.h"
#include "vmc_clock.h"
#include "vmc_durationchart.h"
#include "vmc_runcsv.h"
#include "vmc_runtable.h"
#include "vmc_timeline.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QSplitter>
#include <QThreadPool>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace vmc {
namespace {

struct TRangeChoice {
    const char* Caption;
    int Hours;
};

constexpr TRangeChoice RangeChoices[] = {{"24 Stunden", 24}, {"7 Tage", 7 * 24}, {"30 Tage", 30 * 24}};

QDateTime NowUtc() {
    // The parts are read as local time, which is what a QDateTime built without a time zone means,
    // and then converted: at UTC+1, 14:30 becomes 13:30.
    const TDateTimeParts now = DecodeDateTime(Now());
    return QDateTime(QDate(now.Date.Year, now.Date.Month, now.Date.Day),
                     QTime(now.Time.Hour, now.Time.Minute, now.Time.Second, now.Time.MSec))
        .toUTC();
}

// A spreadsheet reads the runs best in the order they started, whichever job they belong to.
QString WriteSorted(const QString& fileName, QVector<TRunRecord> runs) {
    // The list came by value, so sorting it leaves the caller's order alone. The sort is stable,
    // so runs with the same start keep their order.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TRunRecord& a, const TRunRecord& b) { return a.FStartUtc < b.FStartUtc; });
    return WriteRunsCsv(fileName, runs);
}

// Wide enough for what a column typically shows in the font in use; measured rather than asked of the
// rows, which may be tens of thousands.
void SetColumnWidths(QTreeView& table) {
    const std::pair<TRunColumn, const char*> typical[] = {{rcTitle, "Fotos synchronisieren"},
                                                          {rcStart, "00.00.0000 00:00:00"},
                                                          {rcEnd, "00.00.0000 00:00:00"},
                                                          {rcDuration, "59 min 59 s"},
                                                          {rcResult, "Zeitüberschreitung"},
                                                          {rcTrigger, "Jetzt ausführen"},
                                                          {rcAttempt, "Versuch"}};
    const QFontMetrics metrics = table.fontMetrics();
    // A sample text 120 pixels wide in a font with an average character of 7 pixels gives a column
    // of 141.
    for (const auto& [column, text] : typical)
        table.header()->resizeSection(column, metrics.horizontalAdvance(QString::fromUtf8(text)) +
                                                  3 * metrics.averageCharWidth());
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

    // Has to exist before CreateRunTable is called, which hands its rows to the table model.
    stVerlauf = new TTimelineView(this);
    stVerlauf->setObjectName("stVerlauf");
    stVerlaufDauer = new TDurationChart(this);
    stVerlaufDauer->setObjectName("stVerlaufDauer");
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("spVerlauf");
    splitter->addWidget(stVerlauf);
    splitter->addWidget(stVerlaufDauer);
    splitter->addWidget(CreateRunTable());
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter);

    // Connected only now, when all parts exist: the first entry added to a combo box becomes
    // current and emits currentIndexChanged, and RangeChosen uses the timeline.
    connect(cbVerlaufZeitraum, &QComboBox::currentIndexChanged, this, &THistoryPage::RangeChosen);
    connect(btVerlaufAktualisieren, &QPushButton::clicked, this, &THistoryPage::RequestRange);
    connect(btVerlaufExport, &QPushButton::clicked, this, &THistoryPage::Export);
    connect(stVerlauf, &TTimelineView::RowSelected, this, &THistoryPage::RowSelected);
    connect(stVerlauf, &TTimelineView::RunChosen, this, &THistoryPage::RunChosen);
    // Zooming or moving the timeline sets the chart's span as well, which keeps the two time axes
    // alike.
    connect(stVerlauf, &TTimelineView::VisibleRangeChanged, stVerlaufDauer, &TDurationChart::SetTimeRange);
    connect(stVerlauf, &TTimelineView::RunClicked, this, &THistoryPage::ChooseRun);
}

// The table with its filter field at the left, the chosen run's first output beside it.
QWidget* THistoryPage::CreateRunTable() {
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("spVerlaufLaeufe");
    auto* runs = new QWidget(splitter);
    edHistoryFilter = new QLineEdit(runs);
    edHistoryFilter->setObjectName("edHistoryFilter");
    edHistoryFilter->setPlaceholderText("Läufe filtern: Titel, Programm oder Ergebnis");
    edHistoryFilter->setClearButtonEnabled(true);
    auto* filterLabel = new QLabel("&Filter:", runs);
    filterLabel->setBuddy(edHistoryFilter);
    auto* filterBar = new QHBoxLayout;
    filterBar->addWidget(filterLabel);
    filterBar->addWidget(edHistoryFilter);
    FRunTable = new TRunTableModel(stVerlauf->Rows(), this);
    FRunFilter = new TRunTableFilter(*FRunTable, this);
    tvVerlaufLaeufe = new QTreeView(runs);
    tvVerlaufLaeufe->setObjectName("tvVerlaufLaeufe");
    tvVerlaufLaeufe->setRootIsDecorated(false);
    tvVerlaufLaeufe->setUniformRowHeights(true);
    tvVerlaufLaeufe->setAlternatingRowColors(true);
    tvVerlaufLaeufe->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvVerlaufLaeufe->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's indexes belong to the filter, not to the model behind it, so a row of the model
    // must be mapped before it is used here, as ChooseRun does.
    tvVerlaufLaeufe->setModel(FRunFilter);
    tvVerlaufLaeufe->setSortingEnabled(true);
    tvVerlaufLaeufe->sortByColumn(rcStart, Qt::DescendingOrder);
    tvVerlaufLaeufe->header()->setStretchLastSection(true);
    SetColumnWidths(*tvVerlaufLaeufe);
    auto* runsLayout = new QVBoxLayout(runs);
    runsLayout->setContentsMargins(0, 0, 0, 0);
    runsLayout->addLayout(filterBar);
    runsLayout->addWidget(tvVerlaufLaeufe);

    auto* output = new QWidget(splitter);
    meVerlaufAusgabe = new QPlainTextEdit(output);
    meVerlaufAusgabe->setObjectName("meVerlaufAusgabe");
    meVerlaufAusgabe->setReadOnly(true);
    meVerlaufAusgabe->setLineWrapMode(QPlainTextEdit::NoWrap);
    meVerlaufAusgabe->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* outputLabel = new QLabel("&Erste Ausgabezeilen des Laufs:", output);
    outputLabel->setBuddy(meVerlaufAusgabe);
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->addWidget(outputLabel);
    outputLayout->addWidget(meVerlaufAusgabe);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);

    connect(edHistoryFilter, &QLineEdit::textChanged, this, &THistoryPage::FilterChanged);
    // The view gets a new selection model with setModel, so this connection has to come after it.
    connect(tvVerlaufLaeufe->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &THistoryPage::TableRunChosen);
    // A selection model that is reset emits no signals, so the output field would keep the text of
    // a run that is no longer chosen.
    connect(FRunFilter, &QAbstractItemModel::modelReset, this, &THistoryPage::TableRunChosen);
    return splitter;
}

void THistoryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows load nothing, unless RangeChosen cleared the flag while the page was hidden.
    if (!FRequested)
        RequestRange();
}

// A hidden page asks only when it is shown, so that a choice read from the layout loads nothing at start.
// Another span is shown whole.
void THistoryPage::RangeChosen() {
    stVerlauf->ResetZoom();
    if (isVisible())
        RequestRange();
    else
        FRequested = false;
}

void THistoryPage::RequestRange() {
    // The flag and both times are set before the signal goes out, because a receiver connected
    // directly may answer with SetRuns before emit returns.
    FRequested = true;
    FRequestedTo = NowUtc();
    // The entry's data holds hours: 7 days are 168 hours, or 604800 seconds back from now.
    FRequestedFrom = FRequestedTo.addSecs(-int64_t{cbVerlaufZeitraum->currentData().toInt()} * 3600);
    emit RangeRequested(FRequestedFrom, FRequestedTo);
}

void THistoryPage::SetRuns(const QDateTime& fromUtc, const QDateTime& toUtc,
                           const QVector<TRunRecord>& runs) {
    // The times are compared exactly, so whoever answers must hand back the two values of
    // RangeRequested unchanged. While no request is noted, any span is taken.
    if (FRequested && (fromUtc != FRequestedFrom || toUtc != FRequestedTo))
        return;
    FLoaded = true;
    const qsizetype chosen = ChosenRun();
    // A copy, because the runs are replaced below. Positions may differ in the new list, so the
    // run is looked up again by its row key and start time.
    const TRunRecord before = chosen >= 0 ? stVerlauf->Rows().Runs()[chosen] : TRunRecord();
    FRunTable->Clear(); // no line may point into the runs while they are replaced
    stVerlauf->SetRuns(fromUtc, toUtc, runs);
    FRunTable->Reload();
    ShowDurations();
    // The chosen run stays chosen while it is in the span.
    const qsizetype again =
        chosen >= 0 ? stVerlauf->Rows().RunOf(RowKey(before), before.FStartUtc.toMSecsSinceEpoch()) : -1;
    // If the run has left the span, or none was chosen, the latest run of the selected row takes
    // its place.
    if (again >= 0)
        ChooseRun(again);
    else
        ChooseRunOfRow();
}

void THistoryPage::AddRun(const TRunRecord& run) {
    // Nothing is added before a first answer was taken. The end decides, so a run that began
    // before the span but ended within it is shown.
    if (!FLoaded || run.FEndUtc.toMSecsSinceEpoch() < stVerlauf->FromMs())
        return; // the run is not in the span the page shows
    stVerlauf->AddRun(run);
    // The model is told after the timeline has taken the run, since it reads the run from there.
    FRunTable->Appended();
    const int row = stVerlauf->SelectedRow();
    // A run of another job leaves the chart's copy as it was.
    if (row >= 0 && stVerlauf->Rows().Row(row).FKey == RowKey(run))
        ShowDurations();
}

void THistoryPage::SetMail(const QString& jobId, const QDateTime& startUtc, const QString& mail) {
    // The timeline changes the run first, and what it returns tells the table what to refresh.
    FRunTable->Changed(stVerlauf->SetMail(jobId, startUtc.toMSecsSinceEpoch(), mail));
}

// The chart copies the row's runs, so it is told again whenever they change.
void THistoryPage::ShowDurations() {
    const int row = stVerlauf->SelectedRow();
    // The pointer into the rows is needed only for the call below. Without a selected row the
    // title is empty and the chart shows its hint.
    const TTimelineRow* runs = row >= 0 ? &stVerlauf->Rows().Row(row) : nullptr;
    stVerlaufDauer->SetJob(runs ? runs->FTitle : QString(), runs);
}

void THistoryPage::RowSelected(const QString& key) {
    ShowDurations();
    ChooseRunOfRow();
    // An empty key still updates the page but is not announced as a job.
    if (!key.isEmpty())
        emit JobSelected(key);
}

qsizetype THistoryPage::ChosenRun() const {
    const QModelIndex current = tvVerlaufLaeufe->currentIndex();
    return current.isValid() ? current.data(RunIndexRole).value<qsizetype>() : -1;
}

void THistoryPage::TableRunChosen() {
    const qsizetype run = ChosenRun();
    const TRunRecord* record = run >= 0 ? &stVerlauf->Rows().Runs()[run] : nullptr;
    if (!record)
        meVerlaufAusgabe->setPlaceholderText("Kein Lauf gewählt.");
    else if (record->FFirstOutput.isEmpty())
        meVerlaufAusgabe->setPlaceholderText("Der Lauf hat nichts ausgegeben.");
    // A placeholder shows only while the field is empty, so the texts set above appear just for a
    // missing run or one without output.
    meVerlaufAusgabe->setPlainText(record ? record->FFirstOutput : QString());
    // The output is already up to date here; only the timeline is left alone when the page itself
    // moved the choice.
    if (!record || FChoosing)
        return;
    // While this is set, ChooseRunOfRow returns at once if the timeline reports the new row, and
    // the run picked in the table stands.
    FChoosing = true;
    stVerlauf->SelectRow(stVerlauf->Rows().RowOf(RowKey(*record)));
    FChoosing = false;
}

// The chosen run stays chosen where the filter keeps it; a run the filter hides is chosen no longer,
// rather than the neighbour the table would move to.
void THistoryPage::FilterChanged(const QString& text) {
    // Read before the filter changes, as the table may move to another line when the current one
    // disappears. The flag keeps that passing move from selecting another job on the timeline.
    const qsizetype chosen = ChosenRun();
    FChoosing = true;
    FRunFilter->SetText(text);
    FChoosing = false;
    ChooseRun(chosen);
}

void THistoryPage::ChooseRun(qsizetype run) {
    // A run hidden by the filter has no index in it, and the table is then left without a current
    // line.
    const QModelIndex index = FRunFilter->mapFromSource(FRunTable->index(static_cast<int>(run), 0));
    FChoosing = true;
    if (index.isValid()) {
        tvVerlaufLaeufe->setCurrentIndex(index);
        tvVerlaufLaeufe->scrollTo(index);
    } else {
        tvVerlaufLaeufe->setCurrentIndex({});
    }
    // Cleared, not put back to its former value, so a caller must not count on its own FChoosing
    // after this call; FilterChanged drops it beforehand.
    FChoosing = false;
}

void THistoryPage::ChooseRunOfRow() {
    if (FChoosing)
        return;
    const int row = stVerlauf->SelectedRow();
    // Without a selected row the chosen run is left as it is.
    if (row < 0)
        return;
    const TTimelineRow& runs = stVerlauf->Rows().Row(row);
    const qsizetype chosen = ChosenRun();
    // Keeps an older run of the same job chosen instead of jumping to the latest.
    if (chosen >= 0 && RowKey(stVerlauf->Rows().Runs()[chosen]) == runs.FKey)
        return;
    // FRun holds positions in the timeline's runs, the latest last; a row without runs has no
    // back() to read.
    if (runs.Count() > 0)
        ChooseRun(runs.FRun.back());
}

void THistoryPage::SelectJob(const QString& key) {
    stVerlauf->SelectKey(key);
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
    // Stays disabled until ExportDone, so the button cannot start a second export meanwhile.
    btVerlaufExport->setEnabled(false);
    const QString fileName = dialog.FileName;
    // A QPromise cannot be copied, so this function and the pool's job share it through the
    // pointer.
    auto promise = std::make_shared<QPromise<QString>>();
    auto* watcher = new QFutureWatcher<QString>(this);
    // Connected before setFuture, so that the end of the export cannot be missed.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, fileName] {
        // Deletion waits for the event loop, so the result can still be read in the next line.
        watcher->deleteLater();
        ExportDone(fileName, watcher->result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    // The runs are copied into the job here, on the user-interface thread, so the page may take
    // new ones while the file is written. The job holds no pointer to the page and may outlive it.
    QThreadPool::globalInstance()->start([promise, fileName, runs = stVerlauf->Rows().Runs()] {
        promise->addResult(WriteSorted(fileName, runs));
        promise->finish();
    });
}

void THistoryPage::ExportDone(const QString& fileName, const QString& error) {
    // Done first and whatever the result, so a failed export can be tried again.
    btVerlaufExport->setEnabled(true);
    if (!error.isEmpty())
        VmMessageDlg("Verlauf exportieren",
                     "Der Verlauf konnte nicht in die Datei „" + fileName + "“ geschrieben werden:\n" + error,
                     vkError, {vbOk});
    emit ExportFinished(fileName, error);
}

} // namespace vmc
