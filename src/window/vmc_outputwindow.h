// The window "Ausgabe": the lines of one run of a job with the moment each arrived, the job's last run or
// one chosen in the history; while the job runs, its lines appear as they come. A search field finds and
// marks a text, and the lines can be saved as a text file. The window is not modal.
#pragma once

#include "vmc_runoutput.h"
#include "vmc_runrecord.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vmc {

class TCronSystem;

class TwVelmorCronOutput : public QWidget {
    Q_OBJECT
public:
    TwVelmorCronOutput(TCronSystem& system, QWidget* parent = nullptr);

    // The job's run under way, else its last run from the history.
    void ShowJob(const QString& jobId);
    // The run in this row of the history.
    void ShowRun(int64_t runId);

    QPlainTextEdit& Lines() { return *edOutput; }
    QLineEdit& Search() { return *edSearch; }
    QLabel& State() { return *lbState; }
    // Goes to the next (or with backward the previous) place of the search text, from the end after the last;
    // false when there is none.
    bool FindNext(bool backward = false);
    // How many places of the search text are marked.
    int Marked() const { return FMarked; }
    // Asks for a file and writes the lines into it, away from the user-interface thread.
    void Save();

signals:
    // The saving has ended; the error is empty when the file was written.
    void Saved(const QString& fileName, const QString& error);
    // The lines of a run from the history are shown.
    void Loaded();

private:
    void Arrived(const QString& jobId, int64_t msecs, const std::vector<std::string_view>& lines);
    void Started(const QString& jobId);
    void Ended(const TRunRecord& run);
    void ShowStored(const std::optional<TRunRecord>& run);
    void SetLines(const TOutputText& output);
    void MarkAll();
    void SaveDone(const QString& fileName, const QString& error);
    QString JobTitle() const;

    TCronSystem& FSystem;
    QString FJobId;
    bool FFollowing = false; // the lines of the job's run under way arrive
    bool FChosenRun = false; // a run chosen in the history is shown, and stays when the job starts again
    int FMarked = 0;
    QLabel* lbState = nullptr;
    QPlainTextEdit* edOutput = nullptr;
    QLineEdit* edSearch = nullptr;
    QPushButton* btPrevious = nullptr;
    QPushButton* btNext = nullptr;
    QPushButton* btSave = nullptr;
};

} // namespace vmc
