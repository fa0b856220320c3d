// A main window opened in a temporary folder: the program file, the job file, the log file and the
// settings files all live there, and modal dialogs are answered as they appear.
#pragma once

#include "test_files.h"

#include "vl_dialog.h"
#include "vl_listview.h"
#include "vmc_jobs.h"
#include "vmc_main.h"
#include "vmc_scheduler.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vmc::test {

// The ways a person can close a message dialog.
enum TAnswer { anYes, anNo, anOk, anEscape, anCloseBox };
const char* AnswerName(TAnswer answer);

// Answers the next modal dialog once it is on screen and records what it showed.
class TNextDialog {
public:
    explicit TNextDialog(std::function<void(QDialog&)> answer);
    explicit TNextDialog(TAnswer answer, bool tick = false);
    ~TNextDialog();
    TNextDialog(const TNextDialog&) = delete;
    TNextDialog& operator=(const TNextDialog&) = delete;

    bool Seen() const { return FSeen; }
    QString Headline() const { return FHeadline; }
    QString Text() const { return FText; }

private:
    void Poll();

    std::function<void(QDialog&)> FAnswer;
    QTimer FTimer;
    bool FSeen = false;
    QString FHeadline;
    QString FText;
};

void Answer(QDialog& dialog, TAnswer answer);

// A daily job that is due all day long, every hour.
struct TJobSetup {
    TJobSetup(std::string title, bool active = true, std::string command = "/bin/true",
              std::string parameters = {})
        : Title(std::move(title)), Active(active), Command(std::move(command)),
          Parameters(std::move(parameters)) {}
    std::string Title;
    bool Active;
    std::string Command;
    std::string Parameters;
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest();
    ~MainWindowTest() override;

    std::string Path(const std::string& name) const;
    QString ConfigFolder() const;
    // Writes a job file with these jobs, in this order.
    void WriteJobFile(const std::vector<TJobSetup>& jobs);
    TwVelmorCronMain& Open(const QStringList& arguments = {});
    // Destroys the window, which saves the job file and the layout.
    void Close();

    TwVelmorCronMain& Window() { return *FWindow; }
    TMainActions& Actions() { return FWindow->Actions(); }
    TJobList& Jobs() { return FWindow->Storage().JobList(); }
    TvmRowModel& JobRows();
    // The text of a cell of the job list, by job index.
    QString JobCell(int jobIndex, int column);
    // Job indices in the order the rows show them.
    std::vector<int> RowOrder();
    QStringList LogTexts() const;
    // Starts the selected job and waits until its program wrote its process id into the file.
    pid_t RunSelectedUntilPid(const std::string& pidFile);

    QTemporaryDir FDir;
    QByteArray FSavedConfigHome;
    // A new system for each window, as each start of the program makes one; it ends after the window.
    std::unique_ptr<TCronSystem> FSystem;
    std::unique_ptr<TwVelmorCronMain> FWindow;
};

bool FileExists(const std::string& path);

} // namespace vmc::test
