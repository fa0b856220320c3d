#include "vmc_outputwindow.h"

#include "vl_fodlg.h"
#include "vl_message.h"
#include "vmc_cronsystem.h"
#include "vmc_outputpack.h"
#include "vmc_runentry.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBlock>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

namespace vmc {
namespace {

// More places than this are not all marked, as marking costs the window time with every change.
constexpr int MostMarks = 2000;
// While a job runs, the window keeps its latest lines up to this many; the history keeps its first ones.
constexpr int MostLiveLines = 100000;

QString Joined(const std::vector<std::string>& lines) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        texts << QString::fromStdString(line);
    return texts.join(u'\n');
}

QString RunTime(const QDateTime& utc) {
    return utc.toLocalTime().toString(u"dd.MM.yyyy HH:mm:ss");
}

QString WriteText(const QString& fileName, const QString& text) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || file.write("\n", 1) != 1 || !file.commit())
        return file.errorString();
    return {};
}

} // namespace

TwVelmorCronOutput::TwVelmorCronOutput(TCronSystem& system, QWidget* parent)
    : QWidget(parent, Qt::Window), FSystem(system) {
    setObjectName("TwVelmorCronOutput");
    setWindowTitle("Ausgabe");
    resize(760, 480);
    lbState = new QLabel(this);
    lbState->setObjectName("lbState");
    lbState->setWordWrap(true);
    edOutput = new QPlainTextEdit(this);
    edOutput->setObjectName("edOutput");
    edOutput->setReadOnly(true);
    edOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    edOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName("edSearch");
    edSearch->setPlaceholderText("Suchen");
    edSearch->setClearButtonEnabled(true);
    btPrevious = new QPushButton("&Zurück", this);
    btNext = new QPushButton("&Weiter", this);
    btSave = new QPushButton("Speichern &unter...", this);
    auto* btClose = new QPushButton("Schließen", this);
    auto* search = new QHBoxLayout;
    search->addWidget(edSearch, 1);
    search->addWidget(btPrevious);
    search->addWidget(btNext);
    search->addSpacing(12);
    search->addWidget(btSave);
    search->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbState);
    layout->addWidget(edOutput, 1);
    layout->addLayout(search);
    connect(edSearch, &QLineEdit::textChanged, this, [this] {
        MarkAll();
        edOutput->moveCursor(QTextCursor::Start);
        FindNext();
    });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(btNext, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(btPrevious, &QPushButton::clicked, this, [this] { FindNext(true); });
    connect(btSave, &QPushButton::clicked, this, &TwVelmorCronOutput::Save);
    connect(btClose, &QPushButton::clicked, this, &QWidget::close);
    TJobEngine& engine = FSystem.Scheduler().Engine();
    connect(&engine, &TJobEngine::JobOutput, this, &TwVelmorCronOutput::Arrived);
    connect(&engine, &TJobEngine::ProcessStarted, this, &TwVelmorCronOutput::Started);
    connect(&FSystem.Scheduler(), &TScheduler::RunEnded, this, &TwVelmorCronOutput::Ended);
}

QString TwVelmorCronOutput::JobTitle() const {
    const TScheduledJob* job = FSystem.Storage().JobList().FindById(FJobId.toStdString());
    return job ? QString::fromStdString(job->Title) : QString();
}

void TwVelmorCronOutput::ShowJob(const QString& jobId) {
    FJobId = jobId;
    FChosenRun = false;
    const TScheduledJob* job = FSystem.Storage().JobList().FindById(jobId.toStdString());
    setWindowTitle("Ausgabe – " + JobTitle());
    if (job && job->IsRunning()) {
        FFollowing = true;
        SetLines(job->FRunOutput.Text());
        lbState->setText("„" + JobTitle() + "“ läuft seit " + RunTime(UtcOf(job->LastRun())) + ".");
        return;
    }
    FFollowing = false;
    SetLines({});
    lbState->setText("Die Ausgabe wird gelesen...");
    FSystem.Scheduler().History().RequestRun(
        {0, jobId, 0}, this, [this](const std::optional<TRunRecord>& run) { ShowStored(run); });
}

void TwVelmorCronOutput::ShowRun(int64_t runId) {
    FFollowing = false;
    FChosenRun = true;
    SetLines({});
    lbState->setText("Die Ausgabe wird gelesen...");
    FSystem.Scheduler().History().RequestRun(
        {runId, {}, 0}, this, [this](const std::optional<TRunRecord>& run) { ShowStored(run); });
}

void TwVelmorCronOutput::ShowStored(const std::optional<TRunRecord>& run) {
    if (!run) {
        lbState->setText("Im Verlauf steht kein Lauf dieser Aufgabe.");
        emit Loaded();
        return;
    }
    FJobId = run->FJobId;
    setWindowTitle("Ausgabe – " + run->FTitle);
    const std::optional<TOutputText> output = UnpackOutput(run->FOutput);
    SetLines(output.value_or(TOutputText{}));
    QString state =
        "Lauf von „" + run->FTitle + "“ am " + RunTime(run->FStartUtc) + ": " + ResultText(*run) + ".";
    if (!output)
        state += " Die gespeicherte Ausgabe ist beschädigt.";
    else if (output->Lines.empty())
        state += " Keine Ausgabe aufgezeichnet.";
    lbState->setText(state);
    emit Loaded();
}

void TwVelmorCronOutput::SetLines(const TOutputText& output) {
    edOutput->setMaximumBlockCount(FFollowing ? MostLiveLines : 0);
    edOutput->setPlainText(Joined(TimedLines(output)));
    MarkAll();
}

void TwVelmorCronOutput::Started(const QString& jobId) {
    if (jobId != FJobId || FFollowing || FChosenRun)
        return;
    ShowJob(jobId);
}

void TwVelmorCronOutput::Arrived(const QString& jobId, int64_t msecs,
                                 const std::vector<std::string_view>& lines) {
    if (!FFollowing || jobId != FJobId)
        return;
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (const std::string_view line : lines)
        texts.push_back(TimedLine({msecs, std::string(line)}));
    edOutput->appendPlainText(Joined(texts));
    if (!edSearch->text().isEmpty())
        MarkAll();
}

// The row in the history holds what is kept of a long output, its first and last lines, which then
// take the place of the lines shown as they came; its row is written before this is asked for.
void TwVelmorCronOutput::Ended(const TRunRecord& run) {
    if (!FFollowing || run.FJobId != FJobId)
        return;
    ShowJob(FJobId);
}

void TwVelmorCronOutput::MarkAll() {
    QList<QTextEdit::ExtraSelection> marks;
    const QString text = edSearch->text();
    if (!text.isEmpty()) {
        QTextCharFormat format;
        format.setBackground(palette().color(QPalette::Highlight).lighter(160));
        format.setForeground(palette().color(QPalette::Text));
        for (QTextCursor found = edOutput->document()->find(text);
             !found.isNull() && marks.size() < MostMarks; found = edOutput->document()->find(text, found))
            marks.append({found, format});
    }
    FMarked = static_cast<int>(marks.size());
    edOutput->setExtraSelections(marks);
}

bool TwVelmorCronOutput::FindNext(bool backward) {
    const QString text = edSearch->text();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (edOutput->find(text, flags))
        return true;
    edOutput->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
    return edOutput->find(text, flags);
}

void TwVelmorCronOutput::Save() {
    TvmSaveDialog dialog(this);
    dialog.Title = "Ausgabe speichern unter";
    dialog.Filter = "Textdateien (*.txt)|*.txt|Alle Dateien|*.*";
    dialog.DefaultExt = "txt";
    dialog.InitialDir = QDir::homePath();
    dialog.FileName = (JobTitle().isEmpty() ? QStringLiteral("Ausgabe") : JobTitle()) + ".txt";
    if (!dialog.Execute())
        return;
    btSave->setEnabled(false);
    const QString fileName = dialog.FileName;
    auto promise = std::make_shared<QPromise<QString>>();
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, fileName] {
        watcher->deleteLater();
        SaveDone(fileName, watcher->result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, fileName, text = edOutput->toPlainText()] {
        promise->addResult(WriteText(fileName, text));
        promise->finish();
    });
}

void TwVelmorCronOutput::SaveDone(const QString& fileName, const QString& error) {
    btSave->setEnabled(true);
    if (!error.isEmpty())
        VmMessageDlg("Ausgabe speichern",
                     "Die Ausgabe konnte nicht in die Datei „" + fileName + "“ geschrieben werden:\n" + error,
                     vkError, {vbOk});
    emit Saved(fileName, error);
}

} // namespace vmc
