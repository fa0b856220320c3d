// Start at log-in in the settings dialog: the entry in the autostart folder, as the dialog shows it and as
// a desktop reads and starts it.
#include "case_name.h"
#include "dialog_driver.h"
#include "vmc_autostart.h"
#include "vmc_opt.h"
#include "vmc_paths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using namespace vmc;
using namespace vmc::test;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The program file is a script in a folder with a blank in its name that notes the words it was started
// with, so that starting the entry shows what the desktop would start.
class AutostartTest : public ::testing::Test {
protected:
    AutostartTest() {
        qputenv("XDG_CONFIG_HOME", FDir.filePath("config").toUtf8());
        QDir().mkpath(FDir.filePath("Mein Ordner"));
        WriteAll(Program(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/words.new\"\n"
                            "mv \"$(dirname \"$0\")/words.new\" \"$(dirname \"$0\")/words\"\n");
        QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetProgramFileForTests(Program().toStdString());
    }
    ~AutostartTest() override {
        SetProgramFileForTests("");
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString Program() const { return FDir.filePath("Mein Ordner/velmorCron"); }
    QString Entry() const { return FDir.filePath("config/autostart/" VMC_APP_ID ".desktop"); }

    // Opens the dialog, notes what its two boxes show, lets change work them and closes it.
    bool Open(const std::function<void()>& change, TClose close = clOk) {
        FDialog = std::make_unique<TwVelmorCronSettings>(nullptr, FStorage);
        return RunDialog(
            FDialog.get(), [&] { return FDialog->Execute(); },
            [&] {
                FShown = {StartBox()->isChecked(), SchedulerBox()->isChecked()};
                FSchedulerBoxEnabled = SchedulerBox()->isEnabled();
                change();
            },
            close);
    }
    QCheckBox* StartBox() { return Find<QCheckBox>(FDialog.get(), "cbStartAtLogin"); }
    QCheckBox* SchedulerBox() { return Find<QCheckBox>(FDialog.get(), "cbSchedulerAtLogin"); }

    // The words the program got from the desktop; none when it would not start it.
    std::optional<QStringList> StartedAsTheDesktopDoes() {
        QFile::remove(FDir.filePath("Mein Ordner/words"));
        if (QProcess::execute(VMC_LAUNCH_ENTRY, {Entry()}) != 0)
            return std::nullopt;
        const QString words = FDir.filePath("Mein Ordner/words");
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(words); }, 10000));
        return QString::fromUtf8(ReadAll(words)).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir FDir;
    TJobStorage FStorage;
    std::unique_ptr<TwVelmorCronSettings> FDialog;
    TAutostart FShown;
    bool FSchedulerBoxEnabled = false;
};

TEST_F(AutostartTest, TickedBoxesWriteAnEntryTheDesktopStartsAndUntickedOnesRemoveIt) {
    ASSERT_TRUE(Open([&] {
        Click(StartBox());
        Click(SchedulerBox());
    }));
    EXPECT_EQ(FShown, TAutostart{});
    EXPECT_FALSE(FSchedulerBoxEnabled);
    ASSERT_TRUE(QFile::exists(Entry()));
    EXPECT_EQ(QProcess::execute("desktop-file-validate", {Entry()}), 0);
    EXPECT_EQ(StartedAsTheDesktopDoes(), QStringList{"/A"});

    ASSERT_TRUE(Open([&] { Click(SchedulerBox()); }));
    EXPECT_EQ(FShown, (TAutostart{true, true}));
    EXPECT_TRUE(FSchedulerBoxEnabled);
    EXPECT_EQ(StartedAsTheDesktopDoes(), QStringList{});

    ASSERT_FALSE(Open([&] { Click(StartBox()); }, clCancel));
    EXPECT_EQ(FShown, (TAutostart{true, false}));
    EXPECT_TRUE(QFile::exists(Entry()));

    ASSERT_TRUE(Open([&] { Click(StartBox()); }));
    EXPECT_FALSE(QFile::exists(Entry()));
    EXPECT_TRUE(QDir(FDir.filePath("config/autostart")).isEmpty());
}

// An entry edited elsewhere, by hand or by the desktop's own settings, is shown as it is and, while the
// boxes stay as shown, left exactly as it is.
struct TEntryCase : TNamedCase {
    const char* Text;
    TAutostart Shown;
};

class AutostartEntryShown : public AutostartTest, public ::testing::WithParamInterface<TEntryCase> {};

TEST_P(AutostartEntryShown, AsItSaysAndKeptWhileUnchanged) {
    const TEntryCase& c = GetParam();
    const QByteArray text = QByteArray(c.Text).replace("PROGRAM", Program().toUtf8());
    WriteAll(Entry(), text);
    ASSERT_TRUE(Open([] {}));
    EXPECT_EQ(FShown, c.Shown);
    EXPECT_EQ(FSchedulerBoxEnabled, c.Shown.StartAtLogin);
    EXPECT_EQ(ReadAll(Entry()), text);
    // What the boxes show is what a desktop does with the entry.
    const std::optional<QStringList> started = StartedAsTheDesktopDoes();
    EXPECT_EQ(started.has_value(), c.Shown.StartAtLogin);
    if (started) {
        EXPECT_EQ(started->contains("/A", Qt::CaseInsensitive), c.Shown.SchedulerOn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Autostart, AutostartEntryShown,
    ::testing::Values(
        TEntryCase{"WithTheScheduler",
                   "[Desktop Entry]\nType=Application\nName=v\nExec=\"PROGRAM\" /A\n",
                   {true, true}},
        TEntryCase{"WithoutTheScheduler",
                   "[Desktop Entry]\nType=Application\nName=v\nExec=\"PROGRAM\"\n",
                   {true, false}},
        TEntryCase{"SwitchOnWrittenSmallAndQuoted",
                   "# by hand\n[Desktop Entry]\nName=v\nType=Application\nExec = \"PROGRAM\" \"/a\"\n",
                   {true, true}},
        TEntryCase{"Hidden",
                   "[Desktop Entry]\nType=Application\nName=v\nExec=\"PROGRAM\" /A\nHidden=true\n",
                   {false, false}},
        TEntryCase{"SwitchedOffByGnome",
                   "[Desktop Entry]\nType=Application\nName=v\nExec=\"PROGRAM\" /A\n"
                   "X-GNOME-Autostart-enabled=false\n",
                   {false, false}},
        TEntryCase{"SwitchOnOnlyInAnAction",
                   "[Desktop Entry]\nType=Application\nName=v\nExec=\"PROGRAM\"\nActions=plan;\n\n"
                   "[Desktop Action plan]\nName=p\nExec=\"PROGRAM\" /A\n",
                   {true, false}},
        TEntryCase{"NoEntryGroup", "[Something Else]\nExec=\"PROGRAM\" /A\n", {false, false}}),
    TCaseName());

// An entry that cannot be written reaches the user in words: a file stands where its folder belongs, or a
// folder where the entry belongs.
TEST_F(AutostartTest, EntryThatCannotBeWrittenIsReported) {
    const struct {
        const char* Name;
        QString InTheWay;
        const char* Start;
    } cases[] = {
        {"FolderIsAFile", FDir.filePath("config/autostart"), "Der Ordner „"},
        {"EntryIsAFolder", Entry() + "/inside", "Der Eintrag „"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(FDir.filePath("config")).removeRecursively();
        WriteAll(c.InTheWay, "x");
        // no wait inside the dialog's own event loop, which must end before the message
        TMessageReader reader([&] { return FDialog.get(); });
        ASSERT_TRUE(Open([&] { Click(StartBox()); }));
        const QString message = reader.Text();
        EXPECT_TRUE(message.startsWith(c.Start)) << message.toStdString();
        EXPECT_TRUE(message.contains("für den Start beim Anmelden")) << message.toStdString();
    }
}

} // namespace
