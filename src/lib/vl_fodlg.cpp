/*
 * Runs the file and folder pickers, asking a process-wide queue of prepared answers before any
 * dialog is shown. For a file, Execute builds a request, offers it to the queue and otherwise
 * opens a Qt dialog set up from the public fields. That dialog keeps the parsed filter entries and
 * switches a helper on or off that hides non-executable rows. The caller's file name or folder
 * changes only after a confirmed choice.
 */
#include "vl_fodlg.h"

#include "vl_filefilter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QPointer>
#include <QTreeView>

#include <algorithm>
#include <deque>

namespace vmc {

namespace {

// The queue is created on first use, so it is ready even when called during the start of other
// static objects.
std::deque<TvmPickerAnswers::TAnswer>& AnswerQueue() {
    static std::deque<TvmPickerAnswers::TAnswer> queue;
    return queue;
}

// Hides, while switched on, the files that may not be executed and the folders that may not be walked.
// The rows are hidden in the dialog's own list and detail views, never by a proxy model in front of the
// file model: assistive technology walks the views' indexes, and a proxy's indexes went stale under it.
class TExecutablesOnly : public QObject {
public:
    // Finds the model and both views inside Qt's widget dialog, so the non-native option must be
    // set before this object is made. The dialog is its parent and deletes it.
    explicit TExecutablesOnly(QFileDialog* dialog)
        : QObject(dialog), FFiles(dialog->findChild<QFileSystemModel*>()),
          FList(dialog->findChild<QListView*>("listView")),
          FDetails(dialog->findChild<QTreeView*>("treeView")) {
        // The file model fills in folders in the background. New rows are checked as they arrive,
        // and the whole folder again once it is loaded or entered.
        connect(FFiles, &QAbstractItemModel::rowsInserted, this, &TExecutablesOnly::ApplyToRows);
        connect(FFiles, &QFileSystemModel::directoryLoaded, this, &TExecutablesOnly::Apply);
        connect(dialog, &QFileDialog::directoryEntered, this, &TExecutablesOnly::Apply);
    }

    void SetActive(bool active) {
        FActive = active;
        Apply();
    }

private:
    void Apply() {
        const QModelIndex root = FList->rootIndex();
        // An empty folder gives a last row of -1, so the loop does nothing.
        ApplyToRows(root, 0, FFiles->rowCount(root) - 1);
    }

    // Also shows rows again that an earlier filter hid, because hide is false for each row while
    // the helper is off. For a folder, the execute permission means that it may be entered.
    void ApplyToRows(const QModelIndex& parent, int first, int last) {
        for (int row = first; row <= last; ++row) {
            const bool hide = FActive && !FFiles->fileInfo(FFiles->index(row, 0, parent)).isExecutable();
            // The list view knows rows only by number below its current root. A row of another
            // folder would hide an unrelated one, whereas the tree view takes the parent along.
            if (parent == FList->rootIndex())
                FList->setRowHidden(row, hide);
            FDetails->setRowHidden(row, parent, hide);
        }
    }

    QFileSystemModel* FFiles;
    QListView* FList;
    QTreeView* FDetails;
    bool FActive = false;
};

// Qt's own dialog, which adds the default extension only when the name as typed does not exist, so a
// program without extension can be picked while the filter asks for one.
class TvmFileDialog : public QFileDialog {
public:
    TvmFileDialog(QWidget* parent, const QString& defaultExt) : QFileDialog(parent), FDefaultExt(defaultExt) {
        // Comes first, because the helper created below looks for the child widgets of Qt's own
        // dialog.
        setOption(QFileDialog::DontUseNativeDialog);
        // The filters' names alone, as the patterns of an executables entry would only mislead.
        setOption(QFileDialog::HideNameFilterDetails);
        FExecutables = new TExecutablesOnly(this);
        connect(this, &QFileDialog::filterSelected, this, &TvmFileDialog::ApplySelectedFilter);
    }

    void SetFilterEntries(const QList<TFilterEntry>& entries) {
        // Stored before ApplySelectedFilter runs, which searches these entries for the selected
        // name.
        FEntries = entries;
        QStringList nameFilters;
        for (const TFilterEntry& entry : entries)
            nameFilters << entry.NameFilter();
        setNameFilters(nameFilters);
        // filterSelected reports a choice by the user, so the filter preselected here is applied
        // by hand.
        ApplySelectedFilter();
    }

    // With default extension "ini" and "job" typed, job.ini is chosen if job does not exist and
    // job.ini does. A name containing a dot, several files, or a missing job.ini take Qt's normal
    // path.
    void accept() override {
        const QStringList files = selectedFiles();
        if (acceptMode() == QFileDialog::AcceptOpen && !FDefaultExt.isEmpty() && files.size() == 1) {
            const QFileInfo typed(files.first());
            const QFileInfo withExt(typed.filePath() + '.' + FDefaultExt);
            if (!typed.exists() && !typed.fileName().contains('.') && withExt.exists()) {
                FChosen = withExt.filePath();
                // Skips QFileDialog::accept, which would check the name as typed and not the
                // completed one.
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

    // The completed name wins over Qt's selection; without either the result is an empty string.
    QString Chosen() const { return FChosen.isEmpty() ? selectedFiles().value(0) : FChosen; }

private:
    // With the details hidden Qt names the selected filter by its name alone.
    void ApplySelectedFilter() {
        const QString selected = selectedNameFilter();
        const bool executables =
            std::any_of(FEntries.begin(), FEntries.end(), [&](const TFilterEntry& entry) {
                return entry.ExecutablesOnly && (entry.Name == selected || entry.NameFilter() == selected);
            });
        FExecutables->SetActive(executables);
    }

    TExecutablesOnly* FExecutables = nullptr;
    QList<TFilterEntry> FEntries;
    QString FDefaultExt;
    QString FChosen; // the typed name completed with the default extension
};

// A bare "job.ini" has the path ".", so initialDir is used. "/data/job.ini" gives "/data" if that
// folder exists, and initialDir otherwise.
QString StartFolder(const QString& fileName, const QString& initialDir) {
    const QString folder = QFileInfo(fileName).path();
    if (!fileName.isEmpty() && folder != "." && QDir(folder).exists())
        return folder;
    return initialDir;
}

} // namespace

void TvmPickerAnswers::Queue(TAnswer answer) {
    AnswerQueue().push_back(std::move(answer));
}

void TvmPickerAnswers::Queue(std::optional<QString> answer) {
    Queue([answer](const TvmPickerRequest&) { return answer; });
}

void TvmPickerAnswers::Clear() {
    AnswerQueue().clear();
}

qsizetype TvmPickerAnswers::Pending() {
    return static_cast<qsizetype>(AnswerQueue().size());
}

// The result tells whether an answer was queued, not whether a file was chosen: true with an empty
// answer stands for a cancelled dialog.
bool TvmPickerAnswers::Take(const TvmPickerRequest& request, std::optional<QString>& answer) {
    if (AnswerQueue().empty())
        return false;
    TAnswer next = std::move(AnswerQueue().front());
    // Removed before it is called, so an answer that opens another picker itself gets the next one
    // in the queue.
    AnswerQueue().pop_front();
    answer = next(request);
    return true;
}

TvmOpenDialog::TvmOpenDialog(QWidget* parent) : QObject(parent) {}

TvmOpenDialog::TvmOpenDialog(QWidget* parent, bool save) : QObject(parent), FSave(save) {}

TvmPickerRequest TvmOpenDialog::Request() const {
    TvmPickerRequest request;
    request.Kind = FSave ? TvmPickerRequest::pkSaveFile : TvmPickerRequest::pkFile;
    request.FileName = FileName;
    request.InitialDir = InitialDir;
    request.Filter = Filter;
    request.DefaultExt = DefaultExt;
    request.Title = Title;
    return request;
}

// A cancelled answer or dialog returns before the assignment, so FileName keeps its preset value.
bool TvmOpenDialog::Execute() {
    std::optional<QString> answer;
    QString chosen;
    if (TvmPickerAnswers::Take(Request(), answer)) {
        if (!answer)
            return false;
        chosen = *answer;
    } else if (!ExecuteDialog(chosen)) {
        return false;
    }
    FileName = chosen;
    return true;
}

bool TvmOpenDialog::ExecuteDialog(QString& chosen) {
    // exec runs its own event loop, in which the parent may be destroyed and take the dialog
    // along; the QPointer then becomes null.
    QPointer<TvmFileDialog> dialog = new TvmFileDialog(qobject_cast<QWidget*>(parent()), DefaultExt);
    dialog->setAcceptMode(FSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(Options.testFlag(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (FSave)
        dialog->setDefaultSuffix(DefaultExt); // Qt's own completion asks before it replaces a file
    dialog->setSizeGripEnabled(Options.testFlag(ofEnableSizing));
    dialog->setViewMode(DefaultView == ovReport ? QFileDialog::Detail : QFileDialog::List);
    if (!Title.isEmpty())
        dialog->setWindowTitle(Title);
    const QList<TFilterEntry> entries = ParseFilter(Filter);
    if (!entries.isEmpty())
        dialog->SetFilterEntries(entries);
    // The folder is set before the file is selected, since selectFile gets the bare name and looks
    // it up in the current folder.
    const QString start = StartFolder(FileName, InitialDir);
    if (!start.isEmpty())
        dialog->setDirectory(start);
    if (!FileName.isEmpty())
        dialog->selectFile(QFileInfo(FileName).fileName());
    if (QWidget* places = dialog->findChild<QWidget*>("sidebar"))
        places->setVisible(ShowPlacesBar);

    // The order of the tests matters: the pointer is checked after exec returns and before Chosen
    // is called on it.
    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog && !dialog->Chosen().isEmpty();
    if (confirmed)
        chosen = QFileInfo(dialog->Chosen()).absoluteFilePath();
    // Deleting a null pointer does nothing, so this also holds when the dialog went away during
    // exec.
    delete dialog;
    return confirmed;
}

// Uses the same queue as the file picker. On cancel getExistingDirectory returns an empty string,
// answer stays empty and folder is left unchanged.
bool ExecuteFolderDialog(QWidget* parent, QString& folder, const QString& title) {
    TvmPickerRequest request;
    request.Kind = TvmPickerRequest::pkFolder;
    request.InitialDir = folder;
    request.Title = title;
    std::optional<QString> answer;
    if (!TvmPickerAnswers::Take(request, answer)) {
        QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog;
        const QString chosen = QFileDialog::getExistingDirectory(parent, title, folder, options);
        if (!chosen.isEmpty())
            answer = chosen;
    }
    if (!answer)
        return false;
    folder = *answer;
    return true;
}

} // namespace vmc
