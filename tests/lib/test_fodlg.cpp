/*
 * Checks the file and folder pickers, from the parsing of Windows-style filter strings to the Qt
 * dialogs themselves. Some tests queue answers in TvmPickerAnswers, which take the place of a
 * dialog and let the test inspect the request. The others leave that queue empty, so Execute()
 * opens a real QFileDialog, and an action set beforehand with OnNextModal works it like a user and
 * closes it. Files are created in a temporary folder that belongs to the running test.
 */
#include "case_name.h"
#include "modal_helper.h"
#include "vl_filefilter.h"
#include "vl_fodlg.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

using namespace vmc;

namespace {

class Pickers : public ::testing::Test {
protected:
    // The answers are shared by the whole process. Clearing them before and after keeps a leftover
    // answer from standing in for the dialog that a later test wants to see.
    void SetUp() override { TvmPickerAnswers::Clear(); }
    void TearDown() override { TvmPickerAnswers::Clear(); }

    QString MakeFile(const QString& name) {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
    // which is deleted with the fixture.
    QTemporaryDir FDir;
};

struct TFilterCase : test::TNamedCase {
    const char* Filter;
    QStringList Expected;   // the name filters
    QList<bool> Executable; // per entry: lists only executable files
};

class FilterConversion : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(FilterConversion, GivesQtNameFilters) {
    QStringList nameFilters;
    QList<bool> executable;
    // A name filter cannot ask for the execute permission. An entry with *.exe therefore becomes
    // (*) and carries the restriction in ExecutablesOnly, so both parts are compared.
    for (const TFilterEntry& entry : ParseFilter(QString::fromUtf8(GetParam().Filter))) {
        nameFilters << entry.NameFilter();
        executable << entry.ExecutablesOnly;
    }
    EXPECT_EQ(nameFilters, GetParam().Expected);
    EXPECT_EQ(executable, GetParam().Executable);
}

// *.exe in either case marks an entry as programs, while *.bat without it stays a plain pattern.
// *.* turns into *, as it would otherwise miss names without a dot. A name with no pattern is
// dropped, whether the pattern is empty or absent, and blanks and empty pieces between semicolons
// are skipped: " *.png ; ;*.jpg" gives *.png *.jpg.
INSTANTIATE_TEST_SUITE_P(
    All, FilterConversion,
    ::testing::Values(TFilterCase{"WindowsProgramsBecomeExecutables",
                                  "Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*",
                                  {QString::fromUtf8("Ausführbare Programme (*)"), "Alle Dateien (*)"},
                                  {true, false}},
                      TFilterCase{"UpperCaseExe",
                                  "Programme|*.EXE|Skripte|*.sh;*.bat",
                                  {"Programme (*)", "Skripte (*.sh *.bat)"},
                                  {true, false}},
                      TFilterCase{"AllFiles", "Alle Dateien|*.*", {"Alle Dateien (*)"}, {false}},
                      TFilterCase{"Empty", "", {}, {}},
                      TFilterCase{"NameWithoutPattern", "Texte|*.txt|Rest", {"Texte (*.txt)"}, {false}},
                      TFilterCase{"EmptyPartsAndBlanks",
                                  "Leer||Bilder| *.png ; ;*.jpg",
                                  {"Bilder (*.png *.jpg)"},
                                  {false}}),
    test::TCaseName());

TEST_F(Pickers, QueuedAnswersStandInForTheDialogInOrder) {
    TvmOpenDialog dialog;
    dialog.FileName = "/alt/programm";
    dialog.Filter = "Alle Dateien|*.*";
    TvmPickerRequest seen;
    // An answer can be a function that receives the request and returns the choice, or a plain
    // value; nullopt means the user cancelled. Each Execute() uses up one, so the count falls from
    // 2 to 0.
    TvmPickerAnswers::Queue([&](const TvmPickerRequest& request) {
        seen = request;
        return std::optional<QString>("/neu/programm");
    });
    TvmPickerAnswers::Queue(std::nullopt);
    EXPECT_EQ(TvmPickerAnswers::Pending(), 2);

    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(seen.Kind, TvmPickerRequest::pkFile);
    EXPECT_EQ(seen.FileName, "/alt/programm");
    EXPECT_EQ(seen.Filter, "Alle Dateien|*.*");
    EXPECT_EQ(dialog.FileName, "/neu/programm");

    EXPECT_FALSE(dialog.Execute()); // cancelled: the file name stays
    EXPECT_EQ(dialog.FileName, "/neu/programm");
    EXPECT_EQ(TvmPickerAnswers::Pending(), 0);
}

TEST_F(Pickers, FolderPickerTakesAndGivesTheFolder) {
    TvmPickerRequest seen;
    TvmPickerAnswers::Queue([&](const TvmPickerRequest& request) {
        seen = request;
        return std::optional<QString>("/gewählt");
    });
    TvmPickerAnswers::Queue(std::nullopt);
    // The variable is both input and output: it names the folder to start in and is overwritten
    // only when the user confirms.
    QString folder = "/anfang";
    EXPECT_TRUE(ExecuteFolderDialog(nullptr, folder));
    EXPECT_EQ(seen.Kind, TvmPickerRequest::pkFolder);
    EXPECT_EQ(seen.InitialDir, "/anfang");
    EXPECT_EQ(folder, "/gewählt");
    EXPECT_FALSE(ExecuteFolderDialog(nullptr, folder));
    EXPECT_EQ(folder, "/gewählt");
}

struct TRealPickCase : test::TNamedCase {
    bool ShowPlacesBar;
    TvmOpenDialogView View;
    QFileDialog::ViewMode ExpectedMode;
    const char* Typed;    // what the user types into the file name edit
    const char* Expected; // the file that comes back
};

// WithParamInterface adds the parameter to the existing fixture, so these cases also get its
// cleared answers and temporary folder.
class RealFilePicker : public Pickers, public ::testing::WithParamInterface<TRealPickCase> {};

TEST_P(RealFilePicker, ShowsPlacesAndViewAndFindsTheFile) {
    const TRealPickCase& c = GetParam();
    ASSERT_TRUE(FDir.isValid());
    // Neither file gets the execute permission, yet typing its name must find it although the
    // first filter is for programs.
    MakeFile("werkzeug");
    MakeFile("start.exe");
    TvmOpenDialog dialog;
    dialog.DefaultExt = "exe";
    dialog.Filter = "Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*";
    dialog.Options = ofHideReadOnly | ofFileMustExist | ofEnableSizing;
    dialog.ShowPlacesBar = c.ShowPlacesBar;
    dialog.DefaultView = c.View;
    dialog.FileName = FDir.filePath("start.exe");

    // Starts as the opposite of what is expected, so the check below fails if the action never
    // gets to look at the dialog.
    bool placesVisible = !c.ShowPlacesBar;
    QFileDialog::ViewMode mode{};
    test::OnNextModal([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fileDialog, nullptr);
        placesVisible = fileDialog->findChild<QWidget*>("sidebar")->isVisible();
        mode = fileDialog->viewMode();
        // A case without typed text stands for a user who cancels; the preset file name must then
        // survive.
        if (c.Typed == nullptr) {
            fileDialog->reject();
            return;
        }
        auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        // A user types with the edit focused, which drops the preset selection in the file list.
        fileDialog->activateWindow();
        edit->setFocus();
        // The window system grants focus with a delay, and keys should not be sent before the edit
        // has it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
        edit->setText(c.Typed);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const bool confirmed = dialog.Execute();
    EXPECT_EQ(placesVisible, c.ShowPlacesBar);
    EXPECT_EQ(mode, c.ExpectedMode);
    EXPECT_EQ(confirmed, c.Expected != nullptr);
    EXPECT_EQ(dialog.FileName, FDir.filePath(c.Expected ? c.Expected : "start.exe"));
}

// "start" matches no file as typed and comes back as start.exe through the default extension,
// while "werkzeug" exists and stays unchanged. Only the report view maps to Qt's detail mode; the
// thumbnail and large icon views fall back to the list.
INSTANTIATE_TEST_SUITE_P(All, RealFilePicker,
                         ::testing::Values(TRealPickCase{"ListWithPlaces", true, ovList, QFileDialog::List,
                                                         "werkzeug", "werkzeug"},
                                           TRealPickCase{"ReportAddsTheDefaultExtension", false, ovReport,
                                                         QFileDialog::Detail, "start", "start.exe"},
                                           TRealPickCase{"ThumbnailsAsList", true, ovThumbnails,
                                                         QFileDialog::List, "start.exe", "start.exe"},
                                           TRealPickCase{"LargeIconsCancelled", false, ovLargeIcon,
                                                         QFileDialog::List, nullptr, nullptr}),
                         test::TCaseName());

// The names shown by the picker's file list, once its folder has been read.
QStringList ShownNames(QFileDialog* fileDialog) {
    auto* list = fileDialog->findChild<QListView*>("listView");
    const QAbstractItemModel* model = list->model();
    // Waits for the first row, so the folder must hold at least one entry that the current filter
    // lets through; an empty list fails here after the timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) > 0; }));
    QTest::qWait(300); // the folder is read in the background, possibly in parts
    QStringList names;
    // Rows are counted below the root index, because the model is a tree and the view shows one
    // folder of it. Rows hidden in the view still exist in the model and are left out.
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
        if (!list->isRowHidden(row))
            names << model->index(row, 0, list->rootIndex()).data().toString();
    // Sorted so that callers can compare with a fixed list, whatever order the view uses.
    names.sort();
    return names;
}

// A Linux program is marked by its execute permission, not by its name.
TEST_F(Pickers, ProgramsAreTheExecutableFilesAndAllFilesIsEverything) {
    ASSERT_TRUE(FDir.isValid());
    MakeFile("notiz.txt");
    const QString tool = MakeFile("werkzeug");
    // The new bit is added to the present permissions, so the file stays readable and writable.
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner));
    // The subfolder must appear under both filters, or a user could not walk into it to look for a
    // program.
    ASSERT_TRUE(QDir(FDir.path()).mkdir("unter"));
    TvmOpenDialog dialog;
    dialog.Filter = "Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*";
    dialog.FileName = tool;
    QStringList programs, everything;
    test::OnNextModal([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fileDialog, nullptr);
        programs = ShownNames(fileDialog);
        // As a user picks the other filter.
        QTest::keyClick(fileDialog->findChild<QComboBox*>("fileTypeCombo"), Qt::Key_Down);
        everything = ShownNames(fileDialog);
        fileDialog->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(programs, QStringList({"unter", "werkzeug"}));
    EXPECT_EQ(everything, QStringList({"notiz.txt", "unter", "werkzeug"}));
}

TEST_F(Pickers, RealFolderPickerOpensAtTheFolder) {
    ASSERT_TRUE(FDir.isValid());
    QDir(FDir.path()).mkdir("unter");
    QString opened;
    test::OnNextModal([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fileDialog, nullptr);
        // Read before selecting anything, so it shows where the picker opened.
        opened = fileDialog->directory().absolutePath();
        fileDialog->selectFile(FDir.filePath("unter"));
        // QFileDialog declares accept() as protected, so it is called by name through Qt's
        // meta-object system.
        QMetaObject::invokeMethod(fileDialog, "accept");
    });
    QString folder = FDir.path();
    EXPECT_TRUE(ExecuteFolderDialog(nullptr, folder));
    EXPECT_EQ(opened, QDir(FDir.path()).absolutePath());
    EXPECT_EQ(folder, FDir.filePath("unter"));
}

} // namespace
