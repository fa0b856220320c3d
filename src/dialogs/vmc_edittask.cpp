#include "vmc_edittask.h"

#include "vl_fodlg.h"
#include "vmc_dlgfields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace vmc {
namespace {

// The folder of a program path: everything up to and including its last "/", empty without one.
QString FolderOf(const QString& path) {
    // Without a "/" lastIndexOf gives -1, so left(0) yields the empty string. For
    // "/opt/tools/run.sh" the last "/" is at index 10 and left(11) gives "/opt/tools/".
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

TTaskPage::TTaskPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsAufgabe"));
    // This must come first: it installs the grid that CreateOptionRows fetches again through
    // layout().
    CreateProgramRows();
    CreateOptionRows();
    CreatePicker();
    connect(btCommand, &QPushButton::clicked, this, &TTaskPage::btCommandClick);
    connect(btDirectory, &QPushButton::clicked, this, &TTaskPage::btDirectoryClick);
    connect(cbFireAndForget, &QCheckBox::toggled, this, &TTaskPage::cbFireAndForgetClick);
    connect(cbFireOnlyOnce, &QCheckBox::toggled, this, &TTaskPage::cbFireOnlyOnceClick);
    connect(cbFireOnlyOnceUsers, &QCheckBox::toggled, this, &TTaskPage::cbFireOnlyOnceUsersClick);
    connect(cbMaxTimeout, &QCheckBox::toggled, this, &TTaskPage::cbMaxTimeoutClick);
    // textChanged also fires for setText, so loading a job or choosing a file in a picker emits
    // ProgramChanged just as typing does.
    connect(edCommand, &QLineEdit::textChanged, this, &TTaskPage::ProgramChanged);
    connect(edDirectory, &QLineEdit::textChanged, this, &TTaskPage::ProgramChanged);
}

void TTaskPage::CreateProgramRows() {
    // Constructing the layout with the page as parent makes it the page's layout, which
    // CreateOptionRows relies on.
    auto* grid = new QGridLayout(this);
    edTitle = NewEdit(this, QStringLiteral("edTitle"));
    edCommand = NewEdit(this, QStringLiteral("edCommand"));
    edDirectory = NewEdit(this, QStringLiteral("edDirectory"));
    edParameters = NewEdit(this, QStringLiteral("edParameters"));
    btCommand = NewPickerButton(this, QStringLiteral("btCommand"));
    btDirectory = NewPickerButton(this, QStringLiteral("btDirectory"));
    grid->addWidget(NewLabel(this, QStringLiteral("Bezeichnung:"), edTitle), 0, 0);
    // Title and parameters span columns 1 and 2, since their rows have no picker button in column
    // 2.
    grid->addWidget(edTitle, 0, 1, 1, 2);
    grid->addWidget(NewLabel(this, QStringLiteral("Programm:"), edCommand), 1, 0);
    grid->addWidget(edCommand, 1, 1);
    grid->addWidget(btCommand, 1, 2);
    grid->addWidget(NewLabel(this, QStringLiteral("Ausführen in:"), edDirectory), 2, 0);
    grid->addWidget(edDirectory, 2, 1);
    grid->addWidget(btDirectory, 2, 2);
    grid->addWidget(NewLabel(this, QStringLiteral("Parameter:"), edParameters), 3, 0);
    grid->addWidget(edParameters, 3, 1, 1, 2);
}

void TTaskPage::CreateOptionRows() {
    // The cast holds because CreateProgramRows installed a QGridLayout; another layout type there
    // would make this undefined behaviour.
    auto* grid = static_cast<QGridLayout*>(layout());
    cbHidden = NewCheckBox(this, QStringLiteral("cbHidden"), QStringLiteral("Aufgabe unsichtbar ausführen"));
    cbFireAndForget =
        NewCheckBox(this, QStringLiteral("cbFireAndForget"),
                    QStringLiteral("Nicht auf das Ende des Tasks warten (\"Fire and Forget\")"));
    cbFireOnlyOnce = NewCheckBox(this, QStringLiteral("cbFireOnlyOnce"),
                                 QStringLiteral("Aufgabe nur ausführen wenn das Programm nicht schon läuft"));
    cbFireOnlyOnceUsers = NewCheckBox(this, QStringLiteral("cbFireOnlyOnceUsers"),
                                      QStringLiteral("Nur offene Prozesse dieser Benutzer prüfen:"));
    cbKillProcess = NewCheckBox(this, QStringLiteral("cbKillProcess"),
                                QStringLiteral("Prozess nach der max. Wartezeit beenden"));
    cbDeactivateOnError = NewCheckBox(this, QStringLiteral("cbDeactivateOnError"),
                                      QStringLiteral("Aufgabe aussetzen wenn Fehler auftreten"));
    cbHaltServerOnError = NewCheckBox(this, QStringLiteral("cbHaltServerOnError"),
                                      QStringLiteral("Aufgabenplaner anhalten wenn Fehler auftreten"));
    // The program rows occupy rows 0 to 3, so rowCount() is 4 and the nine options go to rows 4 to
    // 12. A program row added above moves them down without a change here.
    int row = grid->rowCount();
    // The casts give the list one element type. A braced list is evaluated from left to right, so
    // the users row is created before the timeout row.
    for (QWidget* option :
         {static_cast<QWidget*>(cbHidden), static_cast<QWidget*>(cbFireAndForget),
          static_cast<QWidget*>(cbFireOnlyOnce), static_cast<QWidget*>(cbFireOnlyOnceUsers), CreateUsersRow(),
          CreateTimeoutRow(), static_cast<QWidget*>(cbKillProcess),
          static_cast<QWidget*>(cbDeactivateOnError), static_cast<QWidget*>(cbHaltServerOnError)})
        grid->addWidget(option, row++, 0, 1, 3);
    // The loop leaves row one past the last option, 13 at present. That empty row takes the spare
    // height, so the controls stay together at the top.
    grid->setRowStretch(row, 1);
}

QWidget* TTaskPage::CreateUsersRow() {
    auto* users = new QWidget(this);
    auto* row = new QHBoxLayout(users);
    // Indented under its box.
    row->setContentsMargins(20, 0, 0, 0);
    edFireOnlyOnceUsers = NewEdit(users, QStringLiteral("edFireOnlyOnceUsers"));
    txFireOnlyOnceUsers = NewLabel(
        users, QStringLiteral("Geben Sie gewünschten Benutzernamen durch Strichpunkte (\";\") getrennt ein."),
        edFireOnlyOnceUsers, QStringLiteral("txFireOnlyOnceUsers"));
    txFireOnlyOnceUsers->setWordWrap(true);
    // The grid sizes the row by the label's one-line hint; the text takes two lines beside the edit field.
    txFireOnlyOnceUsers->setMinimumHeight(2 * txFireOnlyOnceUsers->fontMetrics().lineSpacing());
    row->addWidget(edFireOnlyOnceUsers, 2);
    row->addWidget(txFireOnlyOnceUsers, 3);
    return users;
}

// Box, number and label read as one sentence, "end the task after n minutes at the latest", so
// they share a line and the stretch keeps them together on the left.
QWidget* TTaskPage::CreateTimeoutRow() {
    auto* timeout = new QWidget(this);
    auto* row = new QHBoxLayout(timeout);
    row->setContentsMargins(0, 0, 0, 0);
    cbMaxTimeout =
        NewCheckBox(timeout, QStringLiteral("cbMaxTimeout"), QStringLiteral("Aufgabe spätestens nach"));
    edMaxTimeout = NewSpinEdit(timeout, QStringLiteral("edMaxTimeout"));
    txMaxTimeout =
        NewLabel(timeout, QStringLiteral("Minuten beenden"), edMaxTimeout, QStringLiteral("txMaxTimeout"));
    row->addWidget(cbMaxTimeout);
    row->addWidget(edMaxTimeout);
    row->addWidget(txMaxTimeout);
    row->addStretch();
    return timeout;
}

void TTaskPage::CreatePicker() {
    // The page is the parent and deletes the dialog with itself. The one dialog serves every click
    // on btCommand.
    odCommand = new TvmOpenDialog(this);
    odCommand->setObjectName(QStringLiteral("odCommand"));
    odCommand->DefaultExt = QStringLiteral("exe");
    odCommand->Filter = QStringLiteral("Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*");
    odCommand->Options = ofHideReadOnly | ofFileMustExist | ofEnableSizing;
    odCommand->ShowPlacesBar = true;
    odCommand->DefaultView = ovList;
}

void TTaskPage::LoadNew() {
    for (QLineEdit* edit : {edTitle, edCommand, edDirectory, edParameters, edFireOnlyOnceUsers})
        edit->clear();
    // Each box that was on emits toggled here and so updates the options; boxes that were already
    // off emit nothing.
    for (QCheckBox* box : {cbHidden, cbFireAndForget, cbFireOnlyOnce, cbFireOnlyOnceUsers, cbMaxTimeout,
                           cbKillProcess, cbDeactivateOnError, cbHaltServerOnError})
        box->setChecked(false);
    edMaxTimeout->setValue(0);
}

// The boxes are set in the order they depend on each other, because each change of one of the four
// connected boxes runs UpdateExecutionOptions at once. The user names follow their box, since that
// update clears the names while the box is off, and KillProcess follows the timeout it depends on.
void TTaskPage::LoadFrom(const TScheduledJob& job) {
    edTitle->setText(ToQString(job.Title));
    edCommand->setText(ToQString(job.Command));
    edDirectory->setText(ToQString(job.Directory));
    edParameters->setText(ToQString(job.Parameters));
    cbHidden->setChecked(job.Hidden);
    cbFireAndForget->setChecked(job.FireAndForget);
    cbFireOnlyOnce->setChecked(job.FireOnlyOnce);
    cbFireOnlyOnceUsers->setChecked(job.FireOnlyOnceUser);
    edFireOnlyOnceUsers->setText(ToQString(job.FireOnlyOnceUserNames));
    // A limit of 0 stands for no limit. A job with 30 gets the box checked and 30 in the spin box;
    // one with 0 gets the box unchecked.
    cbMaxTimeout->setChecked(job.MaxTimeOut > 0);
    edMaxTimeout->setValue(job.MaxTimeOut);
    cbKillProcess->setChecked(job.KillProcess);
    cbDeactivateOnError->setChecked(job.DeactivateOnError);
    cbHaltServerOnError->setChecked(job.HaltServerOnError);
}

void TTaskPage::StoreTo(TScheduledJob& job) {
    // Compared with the job's old command before that is overwritten below; after the assignment
    // the two would be equal and a change would go unnoticed.
    const std::string command = ToStdString(edCommand->text());
    // The job list looks the program's icon up again.
    if (command != job.Command)
        job.FIconIndex = -1;
    job.Title = ToStdString(edTitle->text());
    job.Command = command;
    job.Directory = ToStdString(edDirectory->text());
    job.Parameters = ToStdString(edParameters->text());
    job.Hidden = cbHidden->isChecked();
    job.FireAndForget = cbFireAndForget->isChecked();
    job.FireOnlyOnce = cbFireOnlyOnce->isChecked();
    job.FireOnlyOnceUser = cbFireOnlyOnceUsers->isChecked();
    job.FireOnlyOnceUserNames = ToStdString(edFireOnlyOnceUsers->text());
    // An unchecked box stores 0 whatever the spin box shows. A checked box with the value 0 also
    // stores 0, and so loads as unchecked next time.
    job.MaxTimeOut = cbMaxTimeout->isChecked() ? edMaxTimeout->value() : 0;
    job.KillProcess = cbKillProcess->isChecked();
    job.DeactivateOnError = cbDeactivateOnError->isChecked();
    job.HaltServerOnError = cbHaltServerOnError->isChecked();
}

// Works from the independent boxes to the dependent ones, each step reading what the step before
// may have changed. Unchecking a box in here emits toggled and enters this method again; the
// nested call sees the new state and comes to the same result. It is public because loading values
// equal to those already shown emits no signal.
void TTaskPage::UpdateExecutionOptions() {
    // The "only once" check is offered just for tasks that are not waited for, and the user filter
    // just for that check. With "Fire and Forget" off, both are unavailable.
    SetEnabledOrUnchecked(cbFireOnlyOnce, cbFireAndForget->isChecked());
    SetEnabledOrUnchecked(cbFireOnlyOnceUsers, cbFireOnlyOnce->isChecked());
    // The names are cleared, not just disabled, when the filter does not apply, so StoreTo writes
    // no names for a filter that is off.
    const bool users = cbFireOnlyOnce->isChecked() && cbFireOnlyOnceUsers->isChecked();
    edFireOnlyOnceUsers->setEnabled(users);
    if (!users)
        edFireOnlyOnceUsers->clear();
    txFireOnlyOnceUsers->setEnabled(users);
    // A task that is not waited for has no end to supervise, so the time limit is unavailable with
    // "Fire and Forget", and ending the process needs an active limit.
    const bool maxTimeoutUsable = !cbFireAndForget->isChecked();
    SetEnabledOrUnchecked(cbMaxTimeout, maxTimeoutUsable);
    const bool timeout = maxTimeoutUsable && cbMaxTimeout->isChecked();
    edMaxTimeout->setEnabled(timeout);
    // The label finishes the sentence begun by the box, so it is enabled whenever the box can be
    // used, even while the box is unchecked and the number disabled.
    txMaxTimeout->setEnabled(maxTimeoutUsable);
    SetEnabledOrUnchecked(cbKillProcess, timeout);
}

QString TTaskPage::Title() const {
    return edTitle->text();
}

// The text as it stands in the field, which may differ from the job until StoreTo runs.
QString TTaskPage::Command() const {
    return edCommand->text();
}

QString TTaskPage::Directory() const {
    return edDirectory->text();
}

void TTaskPage::btCommandClick() {
    // The dialog starts from the program now entered. Unless Execute returns true, the field keeps
    // its text.
    odCommand->FileName = edCommand->text();
    if (odCommand->Execute())
        edCommand->setText(odCommand->FileName);
}

void TTaskPage::btDirectoryClick() {
    // Without a working folder the program's own folder is suggested: "/opt/tools/run.sh" opens
    // the dialog with "/opt/tools/". The variable carries the suggestion in and the choice out,
    // and the field changes only when the dialog is confirmed.
    QString folder = edDirectory->text().isEmpty() ? FolderOf(edCommand->text()) : edDirectory->text();
    if (ExecuteFolderDialog(this, folder))
        edDirectory->setText(folder);
}

void TTaskPage::cbFireAndForgetClick() {
    UpdateExecutionOptions();
}

void TTaskPage::cbFireOnlyOnceClick() {
    UpdateExecutionOptions();
}

void TTaskPage::cbFireOnlyOnceUsersClick() {
    UpdateExecutionOptions();
}

void TTaskPage::cbMaxTimeoutClick() {
    UpdateExecutionOptions();
}

void TTaskPage::FocusFirstField() {
    edTitle->setFocus();
}

} // namespace vmc
