/*
 * Checks TvmIniFile against real files in a temporary folder. The tests call the class on one side
 * and look at or replace the raw text with FileText and WriteText on the other, so the stored form
 * and the value read back are judged apart. The fixture points XDG_CONFIG_HOME into its own folder
 * before each test, which makes the per-user location predictable, and puts the old value back
 * afterwards.
 */
#include "case_name.h"
#include "vl_inifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

using namespace vmc;
using vmc::test::TNamedCase;

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows as a failed
// comparison in the caller.
QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replaces the whole contents. The file is closed when the function returns, so the next read
// through a TvmIniFile finds the full text.
void WriteText(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Points the configuration folder into a temporary folder for one test; the program file lies there too.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        QDir(FFolder.path()).mkpath("bin");
        QDir(FFolder.path()).mkpath("config");
        // The environment belongs to the whole process, so the value is kept for TearDown before
        // it is overwritten; otherwise later tests would look into this folder.
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FFolder.filePath("config").toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FOldConfig); }
    QString Path(const QString& name) const { return FFolder.filePath(name); }
    // SetUp makes only the folder bin; the tests need this path for the folder and base name it
    // gives the ini file.
    QString Program() const { return Path("bin/velmorCron"); }

    QTemporaryDir FFolder;
    QByteArray FOldConfig;
};

} // namespace

TEST_F(IniFileTest, QuotedStringsReadBackAsWritten) {
    TvmIniFile ini(Path("a.ini"), 0);
    struct Case : TNamedCase {
        const char* Written;
        // The text expected after "K=" in the file, not what ReadString returns.
        const char* Stored;
    };
    // A value within double quotes is stored with a second pair around it: "a" becomes ""a"".
    // Single quotes and an empty pair are stored unchanged.
    const Case cases[] = {
        {"QuotedPath", "\"C:\\Programme\\x y\"", "\"\"C:\\Programme\\x y\"\""},
        {"Plain", "schlicht", "schlicht"},
        {"EmptyQuotes", "\"\"", "\"\""},
        {"SingleQuotes", "'einfach'", "'einfach'"},
        {"QuotedWord", "\"a\"", "\"\"a\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ini.WriteString("S", "K", c.Written);
        EXPECT_TRUE(FileText(ini.FileName()).contains(QString("K=") + c.Stored)) << c.Written;
    }
    // The extra pair added on writing is the one dropped on reading, so the value comes back with
    // its own quotes.
    ini.WriteString("S", "K", "\"C:\\Programme\\x y\"");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "\"C:\\Programme\\x y\"");
    // The profile reader drops one pair of quotes of a hand-written value.
    WriteText(ini.FileName(), "[S]\nA = \"wert\" \nB='w'\nC=\"\"\"\"x\"\"\"\"\n");
    // The blanks around the equals sign and after the closing quote do not belong to the value.
    EXPECT_EQ(ini.ReadString("S", "A", ""), "wert");
    // Section and key are found whatever their case, and single quotes are dropped like double
    // ones.
    EXPECT_EQ(ini.ReadString("s", "b", ""), "w");
    EXPECT_EQ(ini.ReadString("S", "C", ""), "\"\"x\"\"");
    EXPECT_EQ(ini.ReadString("S", "fehlt", "vorgabe"), "vorgabe");
}

TEST_F(IniFileTest, TypedValuesAndDefaults) {
    TvmIniFile ini(Path("b.ini"), 0);
    WriteText(ini.FileName(), "; Kommentar\n[Zahlen]\nGut=-12\nSchlecht=12a\nLeer=\n\n[Andere]\nGut=5\n");
    EXPECT_EQ(ini.ReadInteger("Zahlen", "Gut", 0), -12);
    // The whole value must be a number: 12a gives the default 7, not 12, and so does an empty
    // value.
    EXPECT_EQ(ini.ReadInteger("Zahlen", "Schlecht", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Zahlen", "Leer", 7), 7);
    // A number other than 0 counts as true, even -12; text that is no number gives the default.
    EXPECT_TRUE(ini.ReadBool("Zahlen", "Gut", false));
    EXPECT_TRUE(ini.ReadBool("Zahlen", "Schlecht", true));

    ini.WriteBool("Zahlen", "Neu", true);
    ini.WriteInteger("Andere", "Gut", 6);
    ini.WriteInteger("Dritte", "X", 1);
    // Comparing the whole file shows where writes land: Neu follows the last key of its section,
    // before the blank line; Gut changes only in Andere; the missing section Dritte goes to the
    // end. The comment and unreadable values stay.
    EXPECT_EQ(
        FileText(ini.FileName()),
        "; Kommentar\n[Zahlen]\nGut=-12\nSchlecht=12a\nLeer=\nNeu=1\n\n[Andere]\nGut=6\n[Dritte]\nX=1\n");
}

TEST_F(IniFileTest, FileLocations) {
    const QString userFile = Path("config/velmor/velmorCron.ini");
    EXPECT_EQ(TvmIniFile(true, Program()).FileName(), userFile);
    // The constructor makes the folder, since nothing has been written yet.
    EXPECT_TRUE(QDir(Path("config/velmor")).exists());
    EXPECT_EQ(TvmIniFile(false, Program()).FileName(), Path("bin/velmorCron.ini"));
    // Only the file name of the given path is kept for the user's folder.
    EXPECT_EQ(TvmIniFile(Path("x/eigen.cfg"), ioUserSpecific).FileName(), Path("config/velmor/eigen.cfg"));

    // No ini file lies beside the program yet, so the default true decides. Once that file says
    // Userspecific=0, it is chosen itself.
    EXPECT_EQ(TvmIniFile("Settings", "Userspecific", true, Program()).FileName(), userFile);
    WriteText(Path("bin/velmorCron.ini"), "[Settings]\nUserspecific=0\n");
    EXPECT_EQ(TvmIniFile("Settings", "Userspecific", true, Program()).FileName(), Path("bin/velmorCron.ini"));

    // A configuration folder that a new account does not have yet is made.
    qputenv("XDG_CONFIG_HOME", Path("neu/config").toUtf8());
    EXPECT_EQ(TvmIniFile(true, Program()).FileName(), Path("neu/config/velmor/velmorCron.ini"));
    // One that cannot be made leaves the file beside the program.
    WriteText(Path("datei"), "");
    // "datei" is a plain file, so no folder can be made below it.
    qputenv("XDG_CONFIG_HOME", Path("datei/config").toUtf8());
    EXPECT_EQ(TvmIniFile(true, Program()).FileName(), Path("bin/velmorCron.ini"));
}

TEST_F(IniFileTest, RefusedWriteNamesTheFile) {
    // The folder "fehlt" does not exist; constructing the object must still succeed, and the error
    // comes with the write.
    TvmIniFile ini(Path("fehlt/c.ini"), 0);
    try {
        ini.WriteInteger("S", "K", 1);
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "nach " + Path("fehlt/c.ini").toStdString() + " kann nicht geschrieben werden");
    }
}

TEST_F(IniFileTest, WindowPlacementRoundTrip) {
    TvmIniFile ini(Path("d.ini"), 0);
    QWidget window;
    window.resize(783, 540);
    // Nothing is stored under "Window" yet, so the window must keep the size it had.
    ini.ReadWindowPlacement(window, "Window");
    EXPECT_EQ(window.size(), QSize(783, 540));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);

    window.move(40, 50);
    window.resize(600, 400);
    ini.WriteWindowPlacement(window, "Window");
    QWidget restored;
    ini.ReadWindowPlacement(restored, "Window");
    EXPECT_EQ(restored.pos(), QPoint(40, 50));
    EXPECT_EQ(restored.size(), QSize(600, 400));

    // Set by hand on top of the stored position and size, to check the flag without maximising a
    // real window.
    ini.WriteBool("Window", "Maximized", true);
    QWidget maximised;
    ini.ReadWindowPlacement(maximised, "Window");
    EXPECT_TRUE(maximised.windowState() & Qt::WindowMaximized);
}
