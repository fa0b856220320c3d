/*
 * Opens the main window on files in a temporary folder and answers the modal dialogs that would
 * otherwise hold a test up. The constructor points the program path and XDG_CONFIG_HOME at that
 * folder, so a job file written there beforehand is the one the next window reads. Each opening
 * makes a fresh system and then the window on it, and teardown goes the other way round. A dialog
 * answerer has to exist before the call that may raise a dialog, because that call does not return
 * until the dialog is closed.
 */
#include "test_mainwindow_fixture.h"

#include "vmc_eventlog.h"
#include "vmc_joblist.h"
#include "vmc_paths.h"
#include "vmc_scheduler.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <fstream>
#include <sstream>

namespace vmc::test {

const char* AnswerName(TAnswer answer) {
    static const char* const Names[] = {"Ja", "Nein", "Ok", "Esc", "Schliessfeld"};
    return Names[answer];
}

void Answer(QDialog& dialog, TAnswer answer) {
    // Only the first three answers have a button, so only they index this table; Escape and the
    // close box go through the dialog itself.
    static const char* const Buttons[] = {"BtnYes", "BtnNo", "BtnOk"};
    switch (answer) {
    case anYes:
    case anNo:
    case anOk:
        if (auto* button = dialog.findChild<QPushButton*>(Buttons[answer]))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            ADD_FAILURE() << "the dialog has no button " << Buttons[answer];
        break;
    case anEscape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case anCloseBox:
        dialog.close();
        break;
    }
}

TNextDialog::TNextDialog(std::function<void(QDialog&)> answer) : FAnswer(std::move(answer)) {
    // The timer also fires in the event loop a modal dialog runs, which is how the answer gets in
    // while the caller is blocked.
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
}

TNextDialog::TNextDialog(TAnswer answer, bool tick)
    : TNextDialog([answer, tick](QDialog& dialog) {
          if (auto* box = dialog.findChild<QCheckBox*>("cbParameter"); box && tick)
              box->setChecked(true);
          Answer(dialog, answer);
      }) {}

TNextDialog::~TNextDialog() {
    FTimer.stop();
}

void TNextDialog::Poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    // Stopped before the answer runs, since an answer may wait in an event loop of its own and a
    // second tick would answer the same dialog twice.
    FTimer.stop();
    FSeen = true;
    if (auto* frame = qobject_cast<TvmDialog*>(dialog))
        FHeadline = frame->Headline();
    // If both labels hold text, the later name in this list wins.
    for (const char* name : {"txMessage", "txParameterMessage"})
        if (auto* label = dialog->findChild<QLabel*>(name); label && !label->text().isEmpty())
            FText = label->text();
    FAnswer(*dialog);
}

MainWindowTest::MainWindowTest() : FSavedConfigHome(qgetenv("XDG_CONFIG_HOME")) {
    SetProgramFileForTests(Path("velmorCron"));
    QDir().mkpath(ConfigFolder());
    qputenv("XDG_CONFIG_HOME", ConfigFolder().toUtf8());
}

MainWindowTest::~MainWindowTest() {
    // The window saves as it is destroyed, so it goes while the paths still lead to the temporary
    // folder, and before the system it refers to.
    FWindow.reset();
    FSystem.reset();
    SetProgramFileForTests({});
    qputenv("XDG_CONFIG_HOME", FSavedConfigHome);
}

std::string MainWindowTest::Path(const std::string& name) const {
    return FDir.filePath(QString::fromStdString(name)).toStdString();
}

QString MainWindowTest::ConfigFolder() const {
    return FDir.filePath("config");
}

void MainWindowTest::WriteJobFile(const std::vector<TJobSetup>& jobs) {
    TJobStorage storage;
    for (const TJobSetup& setup : jobs) {
        TScheduledJob& job = *storage.JobList().Add();
        job.Title = setup.Title;
        job.Active = setup.Active;
        job.Command = setup.Command;
        job.Parameters = setup.Parameters;
        job.Frequency = frDaily;
        job.WeekDays = TWeekDays(0x7F);
        job.EndTime = EncodeTime(23, 59, 0, 0);
        job.Interval = 60;
    }
    storage.SaveToFile(JobFilePath());
}

TwVelmorCronMain& MainWindowTest::Open(const QStringList& arguments) {
    FWindow.reset();
    FSystem = std::make_unique<TCronSystem>();
    FWindow = std::make_unique<TwVelmorCronMain>(*FSystem, arguments);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    return *FWindow;
}

void MainWindowTest::Close() {
    FWindow.reset();
    FSystem.reset();
}

TvmRowModel& MainWindowTest::JobRows() {
    return *qobject_cast<TvmRowModel*>(FWindow->JobList().model());
}

QString MainWindowTest::JobCell(int jobIndex, int column) {
    const int row = JobRows().FindRow(jobIndex);
    return JobRows().index(row, column).data(Qt::DisplayRole).toString();
}

std::vector<int> MainWindowTest::RowOrder() {
    std::vector<int> order;
    for (int row = 0; row < JobRows().rowCount(); ++row)
        order.push_back(JobRows().RowData(row));
    return order;
}

QStringList MainWindowTest::LogTexts() const {
    QStringList texts;
    const TEventLog& log = FWindow->Scheduler().EventLog();
    for (int i = 0; i < log.Count(); ++i)
        texts << log.Entry(i).Text;
    return texts;
}

pid_t MainWindowTest::RunSelectedUntilPid(const std::string& pidFile) {
    Actions().acJobExecute->trigger();
    pid_t pid = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // A missing or empty file leaves pid at 0 and the wait goes on; after a timeout 0 is
        // returned, so callers have to check it before use.
        std::istringstream(ReadFile(pidFile)) >> pid;
        return pid > 0;
    }));
    return pid;
}

bool FileExists(const std::string& path) {
    return std::ifstream(path).good();
}

} // namespace vmc::test
