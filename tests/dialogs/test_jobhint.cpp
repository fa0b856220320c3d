// The hints of the job editor: a schedule that never runs and a program that cannot start.
#include "edit_fixture.h"
#include "vmc_jobhint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vmc;
using namespace vmc::test;

namespace {

const QString NoWeekDay = "Hinweis: Kein Wochentag gewählt – die Aufgabe wird nie ausgeführt.";
const QString Reversed = "Hinweis: Die Startzeit liegt nach der Endzeit – die Aufgabe wird nie ausgeführt.";
const QString NoProgram = "Hinweis: Kein Programm angegeben – die Aufgabe kann nicht gestartet werden.";
const QString NotFound =
    "Hinweis: Das Programm wurde nicht gefunden – die Aufgabe kann nicht gestartet werden.";
const QString NoFolder =
    "Hinweis: Der Ordner unter „Ausführen in“ existiert nicht – die Aufgabe kann nicht gestartet werden.";

// In Command and Directory a leading "~" stands for the temporary folder.
struct THintCase {
    const char* Name;
    bool Active;
    TScheduleFrequency Frequency;
    // Bit mask with one bit per week day; 0 means that no day is ticked.
    uint8_t WeekDays;
    int StartHour, EndHour;
    const char* Command;
    const char* Directory;
    // Compared as a whole list, so the order counts as much as the texts, and an empty list
    // demands that there is no hint at all.
    QStringList Hints;
};

class JobHintTest : public ::testing::TestWithParam<THintCase> {
protected:
    // Runs before each row and fills a fresh folder. The files stay empty and nothing here marks
    // them executable, so the rows without hints ask for no more than a file that exists.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkdir("arbeit"));
        for (const char* name : {"werkzeug", "arbeit/lokal"}) {
            QFile file(FDir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // Turns "~/werkzeug" into the path of that file in the temporary folder; cleanPath drops the
    // slash that "~/" leaves at the end. Text without the tilde, such as "lokal", "sh" or "",
    // passes unchanged, so relative names stay relative.
    std::string Resolved(const char* path) const {
        const QString text = QString::fromUtf8(path);
        return (text.startsWith('~') ? QDir::cleanPath(FDir.path() + text.mid(1)) : text).toStdString();
    }
    QTemporaryDir FDir;
};

TEST_P(JobHintTest, NamesWhatKeepsTheJobFromRunning) {
    const THintCase& c = GetParam();
    TJobList list;
    // The job belongs to the list, so the list has to outlive this reference.
    TScheduledJob& job = *list.Add();
    job.Active = c.Active;
    job.Frequency = c.Frequency;
    job.WeekDays = TWeekDays(c.WeekDays);
    job.StartTime = EncodeTime(c.StartHour, 0, 0, 0);
    job.EndTime = EncodeTime(c.EndHour, 0, 0, 0);
    job.Command = Resolved(c.Command);
    job.Directory = Resolved(c.Directory);
    EXPECT_EQ(JobHints(job), c.Hints);
}

// Binary 1111111, the seven week days.
constexpr uint8_t AllDays = 0x7F;

// Rows come in pairs that differ in one point: 18 to 8 is reversed for a daily job but means
// nothing for a weekly one, and "lokal" is found from "~/arbeit" but not from "~/". The last row
// fixes the order: schedule first, then program, then folder. The lambda makes Name part of the
// test's name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    All, JobHintTest,
    ::testing::Values(
        THintCase{"Runs", true, frDaily, AllDays, 8, 18, "~/werkzeug", "", {}},
        THintCase{"DailyWithoutDays", true, frDaily, 0, 8, 18, "~/werkzeug", "", {NoWeekDay}},
        THintCase{"WeeklyWithoutDays", true, frWeekly, 0, 8, 8, "~/werkzeug", "", {NoWeekDay}},
        THintCase{"MonthlyNeedsNoDays", true, frMonthly, 0, 8, 8, "~/werkzeug", "", {}},
        THintCase{"StartAfterEnd", true, frDaily, AllDays, 18, 8, "~/werkzeug", "", {Reversed}},
        THintCase{"WeeklyHasNoWindow", true, frWeekly, AllDays, 18, 8, "~/werkzeug", "", {}},
        THintCase{"InactiveShowsNoSchedule", false, frDaily, 0, 18, 8, "~/werkzeug", "", {}},
        THintCase{"NoProgram", true, frOnce, 0, 0, 0, "", "", {NoProgram}},
        THintCase{"MissingProgram", true, frOnce, 0, 0, 0, "~/fehlt", "", {NotFound}},
        THintCase{"FolderIsNoProgram", true, frOnce, 0, 0, 0, "~/arbeit", "", {NotFound}},
        THintCase{"RelativeInTheWorkingFolder", true, frOnce, 0, 0, 0, "lokal", "~/arbeit", {}},
        THintCase{"RelativePathInTheWorkingFolder", true, frOnce, 0, 0, 0, "arbeit/lokal", "~/", {}},
        THintCase{"RelativeNeitherThereNorOnPath", true, frOnce, 0, 0, 0, "lokal", "~/", {NotFound}},
        THintCase{"BareNameOnPath", true, frOnce, 0, 0, 0, "sh", "~/arbeit", {}},
        THintCase{"MissingFolder", true, frOnce, 0, 0, 0, "~/werkzeug", "~/weg", {NoFolder}},
        THintCase{"EverythingAtOnce",
                  true,
                  frDaily,
                  0,
                  18,
                  8,
                  "",
                  "~/weg",
                  {NoWeekDay, Reversed, NoProgram, NoFolder}}),
    [](const auto& row) { return std::string(row.param.Name); });

// The hint follows what is typed, and the job is stored as typed all the same.
TEST_F(EditorTest, HintFollowsTheProgramAndTheJobIsStoredAnyway) {
    QStringList hints;
    OpenNew([&] {
        // The same label is read three times while the editor is open, so each entry shows the
        // hint right after one edit.
        auto* hint = Ctl<QLabel>("txHint");
        hints << hint->text();
        Retype(Edit("edCommand"), "/bin/sh");
        hints << hint->text();
        Retype(Edit("edCommand"), "/gibt/es/nicht");
        hints << hint->text();
    });
    // A new job has no command yet, which gives the first hint; "/bin/sh" clears it and the
    // missing path brings up the other one.
    EXPECT_EQ(hints, QStringList({NoProgram, "", NotFound}));
    // Stops here if nothing was stored, because the next line reads entry 0.
    ASSERT_EQ(Jobs().Count(), 1);
    EXPECT_EQ(Jobs().Items(0)->Command, "/gibt/es/nicht");
}

} // namespace
