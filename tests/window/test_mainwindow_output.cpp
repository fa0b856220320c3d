// The window "Ausgabe" on a real run: its lines appear while the job prints, with their times, and stay
// readable from the history afterwards; the search marks and finds, and the lines are saved as text.
#include "test_mainwindow_fixture.h"
#include "vl_fodlg.h"
#include "vmc_historypage.h"
#include "vmc_joblist.h"
#include "vmc_outputwindow.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

namespace vmc::test {
namespace {

constexpr int WaitMs = 20000;

QString Shown(TwVelmorCronOutput& output) {
    return output.Lines().toPlainText();
}

// "hh:mm:ss.zzz" of a shown line as milliseconds of the day.
int MSecsOf(const QString& line) {
    const QRegularExpressionMatch m = QRegularExpression(R"(^(\d\d):(\d\d):(\d\d)\.(\d\d\d)  )").match(line);
    EXPECT_TRUE(m.hasMatch()) << line.toStdString();
    return ((m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) * 1000 +
           m.captured(4).toInt();
}

TEST_F(MainWindowTest, OutputWindowShowsTheLinesAsTheJobPrintsThemAndKeepsThemAfterwards) {
    const std::string go = Path("weiter");
    WriteJobFile(
        {{"Druckt", true, "/bin/sh",
          "-c \"echo eins; while [ ! -e '" + go + "' ]; do sleep 0.05; done; echo zwei; echo Zwei\""}});
    Open();
    Jobs().Items(0)->CaptureOutput = true;
    Window().JobList().SelectJob(0);
    Actions().acJobExecute->trigger();
    ASSERT_TRUE(Jobs().Items(0)->IsRunning());
    Actions().acJobOutput->trigger();
    TwVelmorCronOutput* output = Window().OutputWindow();
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->isVisible());
    EXPECT_FALSE(output->isModal());

    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(*output).contains("  eins"); }, WaitMs));
    EXPECT_TRUE(Jobs().Items(0)->IsRunning()) << "the line came while the job was still running";
    EXPECT_TRUE(output->State().text().contains("läuft seit")) << output->State().text().toStdString();
    QTest::qWait(300); // the next line comes a moment later, and says so
    std::ofstream(go).put('\n');
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(*output).contains("  Zwei"); }, WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return output->State().text().startsWith("Lauf von"); }, WaitMs));

    QSignalSpy loaded(output, &TwVelmorCronOutput::Loaded);
    Actions().acJobOutput->trigger();
    ASSERT_TRUE(loaded.wait(WaitMs));
    const QStringList lines = Shown(*output).split(u'\n');
    ASSERT_EQ(lines.size(), 3) << Shown(*output).toStdString();
    EXPECT_TRUE(lines[0].endsWith("  eins"));
    EXPECT_TRUE(lines[1].endsWith("  zwei"));
    EXPECT_GE(MSecsOf(lines[1]) - MSecsOf(lines[0]), 250) << "each line keeps the moment it came";

    output->Search().setText("zwei");
    EXPECT_EQ(output->Marked(), 2) << "the search ignores case, as a person searching expects";
    ASSERT_TRUE(QDir().mkpath(VMC_SCREENSHOT_DIR));
    EXPECT_TRUE(output->grab().save(QString(VMC_SCREENSHOT_DIR) + "/output_window.png"));
    EXPECT_EQ(output->Lines().textCursor().selectedText(), "zwei");
    EXPECT_TRUE(output->FindNext());
    EXPECT_EQ(output->Lines().textCursor().selectedText(), "Zwei");
    EXPECT_TRUE(output->FindNext()) << "the search goes round";
    EXPECT_EQ(output->Lines().textCursor().selectedText(), "zwei");
    EXPECT_TRUE(output->FindNext(true));
    EXPECT_EQ(output->Lines().textCursor().selectedText(), "Zwei");
    output->Search().setText("fehlt");
    EXPECT_EQ(output->Marked(), 0);
    EXPECT_FALSE(output->FindNext());

    const QString saved = QString::fromStdString(Path("ausgabe.txt"));
    TvmPickerAnswers::Queue(saved);
    QSignalSpy written(output, &TwVelmorCronOutput::Saved);
    output->Save();
    ASSERT_TRUE(written.wait(WaitMs));
    EXPECT_EQ(written.at(0).at(1).toString(), "");
    EXPECT_EQ(QString::fromStdString(ReadFile(saved.toStdString())), Shown(*output) + "\n");
}

// A double click on a run's bar in the history opens that run's lines.
TEST_F(MainWindowTest, OutputOfARunChosenInTheHistory) {
    WriteJobFile({{"Einmal", true, "/bin/sh", "-c \"echo gesichert\""}});
    Open();
    Jobs().Items(0)->CaptureOutput = true;
    QSignalSpy recorded(&Window().Scheduler().History(), &TRunHistory::Recorded);
    Window().JobList().SelectJob(0);
    Actions().acJobExecute->trigger();
    ASSERT_TRUE(recorded.wait(WaitMs));
    const int64_t runId = recorded.at(0).at(0).value<TRunRecord>().FId;
    ASSERT_GT(runId, 0);
    emit Window().History().RunChosen(runId);
    TwVelmorCronOutput* output = Window().OutputWindow();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(*output).endsWith("  gesichert"); }, WaitMs))
        << Shown(*output).toStdString();
    EXPECT_TRUE(output->State().text().contains("„Einmal“")) << output->State().text().toStdString();
}

} // namespace
} // namespace vmc::test
