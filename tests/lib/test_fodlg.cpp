#include "modal_helper.h"
#include "vl_filefilter.h"
#include "vl_fodlg.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace vmc;

namespace {

class Pickers : public ::testing::Test {
protected:
    void SetUp() override { TvmPickerAnswers::Clear(); }
    void TearDown() override { TvmPickerAnswers::Clear(); }

    QString MakeFile(const QString& name) {
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir FDir;
};

struct TFilterCase {
    const char* Filter;
    QStringList Expected;
};

class FilterConversion : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(FilterConversion, GivesQtNameFilters) {
    EXPECT_EQ(FilterToNameFilters(QString::fromUtf8(GetParam().Filter)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, FilterConversion,
    ::testing::Values(TFilterCase{"Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*",
                                  {QString::fromUtf8("Ausführbare Programme (*.exe *.bat *.com *.cmd)"),
                                   "Alle Dateien (*)"}},
                      TFilterCase{"Alle Dateien|*.*", {"Alle Dateien (*)"}}, TFilterCase{"", {}},
                      TFilterCase{"Texte|*.txt|Rest", {"Texte (*.txt)"}},
                      TFilterCase{"Leer||Bilder| *.png ; ;*.jpg", {"Bilder (*.png *.jpg)"}}));

TEST_F(Pickers, QueuedAnswersStandInForTheDialogInOrder) {
    TvmOpenDialog dialog;
    dialog.FileName = "/alt/programm";
    dialog.Filter = "Alle Dateien|*.*";
    TvmPickerRequest seen;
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
    QString folder = "/anfang";
    EXPECT_TRUE(ExecuteFolderDialog(nullptr, folder));
    EXPECT_EQ(seen.Kind, TvmPickerRequest::pkFolder);
    EXPECT_EQ(seen.InitialDir, "/anfang");
    EXPECT_EQ(folder, "/gewählt");
    EXPECT_FALSE(ExecuteFolderDialog(nullptr, folder));
    EXPECT_EQ(folder, "/gewählt");
}

struct TRealPickCase {
    bool ShowPlacesBar;
    TvmOpenDialogView View;
    QFileDialog::ViewMode ExpectedMode;
    const char* Typed;    // what the user types into the file name edit
    const char* Expected; // the file that comes back
};

class RealFilePicker : public Pickers, public ::testing::WithParamInterface<TRealPickCase> {};

TEST_P(RealFilePicker, ShowsPlacesAndViewAndFindsTheFile) {
    const TRealPickCase& c = GetParam();
    ASSERT_TRUE(FDir.isValid());
    MakeFile("werkzeug");
    MakeFile("start.exe");
    TvmOpenDialog dialog;
    dialog.DefaultExt = "exe";
    dialog.Filter = "Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*";
    dialog.Options = ofHideReadOnly | ofFileMustExist | ofEnableSizing;
    dialog.ShowPlacesBar = c.ShowPlacesBar;
    dialog.DefaultView = c.View;
    dialog.FileName = FDir.filePath("start.exe");

    bool placesVisible = !c.ShowPlacesBar;
    QFileDialog::ViewMode mode{};
    test::OnNextModal([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fileDialog, nullptr);
        placesVisible = fileDialog->findChild<QWidget*>("sidebar")->isVisible();
        mode = fileDialog->viewMode();
        if (c.Typed == nullptr) {
            fileDialog->reject();
            return;
        }
        auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        // A user types with the edit focused, which drops the preset selection in the file list.
        fileDialog->activateWindow();
        edit->setFocus();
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

INSTANTIATE_TEST_SUITE_P(
    All, RealFilePicker,
    ::testing::Values(TRealPickCase{true, ovList, QFileDialog::List, "werkzeug", "werkzeug"},
                      TRealPickCase{false, ovReport, QFileDialog::Detail, "start", "start.exe"},
                      TRealPickCase{true, ovThumbnails, QFileDialog::List, "start.exe", "start.exe"},
                      TRealPickCase{false, ovLargeIcon, QFileDialog::List, nullptr, nullptr}));

TEST_F(Pickers, RealFolderPickerOpensAtTheFolder) {
    ASSERT_TRUE(FDir.isValid());
    QDir(FDir.path()).mkdir("unter");
    QString opened;
    test::OnNextModal([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fileDialog, nullptr);
        opened = fileDialog->directory().absolutePath();
        fileDialog->selectFile(FDir.filePath("unter"));
        QMetaObject::invokeMethod(fileDialog, "accept");
    });
    QString folder = FDir.path();
    EXPECT_TRUE(ExecuteFolderDialog(nullptr, folder));
    EXPECT_EQ(opened, QDir(FDir.path()).absolutePath());
    EXPECT_EQ(folder, FDir.filePath("unter"));
}

} // namespace
