// The program picker read by assistive technology over AT-SPI while the user switches its file types: the
// accessibility bridge walks the dialog's views and their items, and the dialog must stand it.
#include "case_name.h"
#include "modal_helper.h"
#include "vl_fodlg.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>

using namespace vmc;

namespace {

// What a screen reader read of the program's windows: the names of the objects, one a line.
QStringList ReadOverAtSpi() {
    QProcess reader;
    reader.start(VMC_PYTHON, {VMC_ACCESSIBLE_READER, QCoreApplication::applicationName()});
    // The program answers the reader's questions from its event loop, which runs while this waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

struct TReadCase : test::TNamedCase {
    TvmOpenDialogView View;
    // Qt's list view tells assistive technology of its first row alone; the detail view of every row shown.
    bool ReadsEveryRow;
};

class ReadPicker : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ReadPicker, WhileTheFileTypesChange) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (int i = 0; i < 12; ++i) {
        QFile document(folder.filePath(QStringLiteral("notiz%1.txt").arg(i)));
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        const QString tool = folder.filePath(QStringLiteral("werkzeug%1").arg(i));
        QFile program(tool);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        ASSERT_TRUE(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
    }
    TvmOpenDialog dialog;
    dialog.Filter = "Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*";
    dialog.DefaultView = GetParam().View;
    dialog.FileName = folder.filePath("werkzeug0");
    QList<QStringList> reads;
    test::OnNextModal([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fileDialog, nullptr);
        auto* types = fileDialog->findChild<QComboBox*>("fileTypeCombo");
        QTest::qWait(500); // the folder is read in the background
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            reads << ReadOverAtSpi();
            QTest::keyClick(types, key); // as a user picks the other file type
            QTest::qWait(200);
        }
        reads << ReadOverAtSpi();
        fileDialog->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    ASSERT_EQ(reads.size(), 3);
    EXPECT_TRUE(reads[0].contains("Ausführbare Programme"));
    if (!GetParam().ReadsEveryRow)
        return;
    EXPECT_TRUE(reads[0].contains("werkzeug3"));
    EXPECT_FALSE(reads[0].contains("notiz3.txt")) << "the programs alone";
    EXPECT_TRUE(reads[1].contains("notiz3.txt")) << "every file";
    EXPECT_FALSE(reads[2].contains("notiz3.txt")) << "the programs alone again";
}

INSTANTIATE_TEST_SUITE_P(All, ReadPicker,
                         ::testing::Values(TReadCase{"List", ovList, false},
                                           TReadCase{"Details", ovReport, true}),
                         test::TCaseName());

} // namespace
