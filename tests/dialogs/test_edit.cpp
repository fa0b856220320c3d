// The job editor: opening, confirming and cancelling, the program and its execution options.
#include "case_name.h"
#include "edit_fixture.h"

#include <QSpinBox>
#include <QTest>

#include <map>
#include <vector>

using namespace vmc;
using namespace vmc::test;

namespace {

TEST_F(EditorTest, NewJobIsAppendedOnlyWhenConfirmed) {
    const struct : TNamedCase {
        TClose Close;
        bool Result;
        int Count;
    } cases[] = {{"Ok", clOk, true, 2},
                 {"Cancel", clCancel, false, 1},
                 {"Escape", clEscape, false, 1},
                 {"CloseBox", clCloseBox, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The storage outlives the dialogs, so the jobs of the case before are removed first; the
        // counts expected below start from exactly one job.
        Jobs().Clear();
        AddJob().Title = "vorhanden";
        Reopen();
        EXPECT_EQ(OpenNew([&] { Retype(Edit("edTitle"), "neu"); }, c.Close), c.Result);
        ASSERT_EQ(Jobs().Count(), c.Count);
        EXPECT_EQ(Jobs().Items(0)->Title, "vorhanden");
        // After Ok the last of two jobs is the new one, which shows that it was appended and not
        // put in front. After the other three ways the last job is the first one, still with its
        // old title.
        EXPECT_EQ(Jobs().Items(Jobs().Count() - 1)->Title, c.Result ? "neu" : "vorhanden");
    }
}

TEST_F(EditorTest, TypingRightAwayFillsInTheTitle) {
    EXPECT_TRUE(OpenNew(
        [&] {
            // The window's own focus widget is asked for, since the application's would be null
            // while the window is not active. A failed assertion leaves only this function: the
            // dialog is still closed with Ok and the title check below then fails as well.
            QWidget* focused = Edit("edTitle")->window()->focusWidget();
            ASSERT_EQ(focused, Edit("edTitle"));
            QTest::keyClicks(focused, "getippt");
        },
        clOk));
    EXPECT_EQ(Jobs().Items(Jobs().Count() - 1)->Title, "getippt");
}

// The dialog must hold back all changes until Ok: the job is the caller's own object, so anything
// written to it while typing would still be there after a cancel. A text and a page change are
// both tried, as they reach the job from different controls.
TEST_F(EditorTest, EditedJobChangesOnlyWhenConfirmed) {
    for (TClose close : {clOk, clCancel, clEscape, clCloseBox}) {
        SCOPED_TRACE(CloseName(close));
        Jobs().Clear();
        TScheduledJob& job = AddJob();
        job.Title = "Sicherung";
        job.Frequency = frDaily;
        Reopen();
        const bool confirmed = OpenEdit(
            job,
            [&] {
                Retype(Edit("edTitle"), "Sicherung neu");
                // The page index is given as a frequency, so the pages must stand in the order of
                // the enumeration's values.
                Ctl<QTabWidget>("pcFrequency")->setCurrentIndex(frWeekly);
            },
            close);
        EXPECT_EQ(confirmed, close == clOk);
        EXPECT_EQ(job.Title, confirmed ? "Sicherung neu" : "Sicherung");
        EXPECT_EQ(job.Frequency, confirmed ? frWeekly : frDaily);
        EXPECT_EQ(Jobs().Count(), 1);
    }
}

TEST_F(EditorTest, CaptionAndHeadlineNameWhatIsEdited) {
    QString caption, headline, titleLabel;
    // Runs while a dialog is open and only takes notes, which are compared after closing. It looks
    // through FDialog each time it is called, so the same function also serves the dialog that
    // Reopen makes.
    auto look = [&] {
        caption = FDialog->windowTitle();
        headline = Ctl<QLabel>("txHeadline")->text();
        // The label is found through its buddy, so the text is noted only if the label is also
        // tied to the title edit.
        for (const QLabel* label : FDialog->findChildren<QLabel*>())
            if (label->buddy() == Edit("edTitle"))
                titleLabel = label->text();
    };
    OpenNew(look, clCancel);
    EXPECT_EQ(caption, "Neue geplante Aufgabe");
    EXPECT_EQ(headline, "Geben Sie die Eigenschaften der neuen geplanten Aufgabe ein:");
    EXPECT_EQ(titleLabel, "Bezeichnung:");

    // The title has quotation marks of its own; the headline puts it between two more without
    // escaping or dropping any.
    TScheduledJob& job = AddJob();
    job.Title = "Backup \"Home\"";
    Reopen();
    OpenEdit(job, look, clCancel);
    EXPECT_EQ(caption, "Eigenschaften der geplanten Aufgabe");
    EXPECT_EQ(headline, "Bearbeiten Sie die Eigenschaften von \"Backup \"Home\"\":");
}

// The clock stands still at 14:30:15.250, so the start time can be compared exactly. The time
// picker shows no milliseconds, yet the 250 must survive a confirmation without changes. Recipient
// and sender come from the program settings that the fixture filled in.
TEST_F(EditorTest, NewJobConfirmedUnchangedGetsTheDefaults) {
    // Starts at a value no page has as its index when one is shown, so a page that was never read
    // cannot pass for the first one.
    int shownPage = -1;
    ASSERT_TRUE(OpenNew([&] { shownPage = Ctl<QTabWidget>("pcSettings")->currentIndex(); }));
    EXPECT_EQ(shownPage, 0);
    ASSERT_EQ(Jobs().Count(), 1);
    const TScheduledJob& job = *Jobs().Items(0);
    EXPECT_TRUE(job.Active);
    EXPECT_EQ(job.Frequency, frOnce);
    EXPECT_EQ(job.DateTime, FClock.Now());
    EXPECT_EQ(job.Title, "");
    EXPECT_EQ(job.Command, "");
    EXPECT_FALSE(job.Hidden || job.CaptureOutput || job.FireAndForget || job.FireOnlyOnce || job.KillProcess);
    EXPECT_EQ(job.MaxTimeOut, 0);
    EXPECT_EQ(job.FIconIndex, -1);
    const struct : TNamedCase {
        const TJobMail& Mail;
        const char* Subject;
    } mails[] = {{"SuccessMail", job.SuccessMail, "[velmorCron] Aufgabe erfolgreich ausgeführt"},
                 {"FailureMail", job.FailureMail, "[velmorCron] Aufgabe nicht oder fehlerhaft ausgeführt"}};
    for (const auto& m : mails) {
        SCOPED_TRACE(m.Name);
        EXPECT_FALSE(m.Mail.Enabled);
        EXPECT_EQ(m.Mail.Subject, m.Subject);
        EXPECT_EQ(m.Mail.Recipient, Recipient);
        EXPECT_EQ(m.Mail.Sender, Sender);
        EXPECT_TRUE(m.Mail.Attachments.empty());
    }
}

// Nothing is trimmed or quoted on the way into the job: the blanks around the title stay, a
// program path with blanks gets no quotation marks, and those typed in the parameters are kept.
TEST_F(EditorTest, TextsAreStoredAsTyped) {
    TScheduledJob& job = AddJob();
    job.Command = "/usr/bin/alt";
    ASSERT_TRUE(OpenEdit(job, [&] {
        Retype(Edit("edTitle"), "  Größe prüfen ");
        Retype(Edit("edCommand"), "/opt/du mit Leerzeichen/du");
        Retype(Edit("edDirectory"), "/srv/daten");
        Retype(Edit("edParameters"), "-sh \"/home/ä\"");
        Click(Box("cbHidden"));
        Click(Box("cbCaptureOutput"));
    }));
    EXPECT_EQ(job.Title, "  Größe prüfen ");
    EXPECT_EQ(job.Command, "/opt/du mit Leerzeichen/du");
    EXPECT_EQ(job.Directory, "/srv/daten");
    EXPECT_EQ(job.Parameters, "-sh \"/home/ä\"");
    EXPECT_TRUE(job.Hidden);
    EXPECT_TRUE(job.CaptureOutput);
}

// The icon index is reset to -1 only if the confirmed program differs from the stored one, upper
// and lower case included. Retyping the same path empties the edit on the way, so a reset on every
// change of the text would lose the 7 in the first case.
TEST_F(EditorTest, ChangedProgramMakesTheListFetchItsIconAgain) {
    const struct : TNamedCase {
        const char* Typed;
        int32_t Icon;
    } cases[] = {{"SameProgram", "/usr/bin/backup", 7},
                 {"CaseDiffers", "/usr/bin/Backup", -1},
                 {"OtherProgram", "/usr/bin/rsync", -1},
                 {"Emptied", "", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = AddJob();
        job.Command = "/usr/bin/backup";
        job.FIconIndex = 7;
        Reopen();
        ASSERT_TRUE(OpenEdit(job, [&] { Retype(Edit("edCommand"), c.Typed); }));
        EXPECT_EQ(job.FIconIndex, c.Icon);
    }
}

// The execution options as the job holds them.
struct TOptions {
    bool FireAndForget = false;
    bool FireOnlyOnce = false;
    // Counts only together with FireOnlyOnce, which in turn counts only together with
    // FireAndForget. Switching off an outer option clears the ones inside it.
    bool FireOnlyOnceUser = false;
    // Separated by semicolons, and emptied on confirming when FireOnlyOnceUser is off.
    std::string UserNames;
    // Zero is no limit. It excludes FireAndForget: a job stored with both, such as a limit of 15,
    // keeps FireAndForget and gets 0.
    int32_t MaxTimeOut = 0;
    // Belongs to the time limit: stored as true beside a limit of 0, it is shown disabled and
    // unchecked and confirmed as false.
    bool KillProcess = false;
    bool DeactivateOnError = false;
    bool HaltServerOnError = false;
    // Compares every member, so a new option is checked as soon as it is added here; SetOptions,
    // OptionsOf and PrintTo have to be extended by hand.
    bool operator==(const TOptions&) const = default;
};

// Found by GoogleTest through the argument's namespace; a failed comparison then prints names and
// values instead of raw bytes.
void PrintTo(const TOptions& o, std::ostream* out) {
    *out << "{FaF " << o.FireAndForget << ", once " << o.FireOnlyOnce << ", users " << o.FireOnlyOnceUser
         << " '" << o.UserNames << "', timeout " << o.MaxTimeOut << ", kill " << o.KillProcess
         << ", deactivate " << o.DeactivateOnError << ", halt " << o.HaltServerOnError << "}";
}

// Writes straight into the job, past the rules of the editor, so that combinations the dialog
// would never store can be put before it.
void SetOptions(TScheduledJob& job, const TOptions& o) {
    job.FireAndForget = o.FireAndForget;
    job.FireOnlyOnce = o.FireOnlyOnce;
    job.FireOnlyOnceUser = o.FireOnlyOnceUser;
    job.FireOnlyOnceUserNames = o.UserNames;
    job.MaxTimeOut = o.MaxTimeOut;
    job.KillProcess = o.KillProcess;
    job.DeactivateOnError = o.DeactivateOnError;
    job.HaltServerOnError = o.HaltServerOnError;
}

// The values are matched to the members by position alone. Two flags in the wrong order would
// still compile and make the comparisons check the wrong option.
TOptions OptionsOf(const TScheduledJob& job) {
    return {job.FireAndForget, job.FireOnlyOnce, job.FireOnlyOnceUser,  job.FireOnlyOnceUserNames,
            job.MaxTimeOut,    job.KillProcess,  job.DeactivateOnError, job.HaltServerOnError};
}

// Enabled and checked, as "E"/"-" and "x"/"-", of the option controls in this order.
const char* const OptionControls[] = {"cbFireAndForget",     "cbFireOnlyOnce",      "cbFireOnlyOnceUsers",
                                      "edFireOnlyOnceUsers", "cbMaxTimeout",        "edMaxTimeout",
                                      "cbKillProcess",       "cbDeactivateOnError", "cbHaltServerOnError"};

struct TOptionCase : TNamedCase {
    TOptions Stored;
    // Clicked in this order, which matters: cbKillProcess can be ticked only after cbMaxTimeout
    // has enabled it, and a click on a disabled box does nothing.
    std::vector<const char*> Clicks;
    // Per control of OptionControls: "Ex" enabled and checked, "E-" enabled, "-x", "--".
    std::vector<const char*> Shown;
    const char* UserNamesShown;
    TOptions Confirmed;
};

// In the first case a job with a limit of 30 gets FireAndForget ticked: cbFireOnlyOnce becomes
// available, the time limit and cbKillProcess go grey and unticked, and the job is stored with
// limit 0 and no kill. The two error options depend on neither and stay ticked.
const TOptionCase OptionCases[] = {
    {"FireAndForgetOn",
     {false, false, false, "", 30, true, true, true},
     {"cbFireAndForget"},
     {"Ex", "E-", "--", "--", "--", "--", "--", "Ex", "Ex"},
     "",
     {true, false, false, "", 0, false, true, true}},
    {"FireAndForgetOff",
     {true, true, true, "root;www", 0, false, false, false},
     {"cbFireAndForget"},
     {"E-", "--", "--", "--", "E-", "--", "--", "E-", "E-"},
     "",
     {false, false, false, "", 0, false, false, false}},
    {"OnlyUserCheckOff",
     {true, true, true, "root;www", 0, false, false, false},
     {"cbFireOnlyOnceUsers"},
     {"Ex", "Ex", "E-", "--", "--", "--", "--", "E-", "E-"},
     "",
     {true, true, false, "", 0, false, false, false}},
    {"UserCheckOnWithNames",
     {true, true, false, "", 0, false, false, false},
     {"cbFireOnlyOnceUsers"},
     {"Ex", "Ex", "Ex", "E-", "--", "--", "--", "E-", "E-"},
     "",
     {true, true, true, "", 0, false, false, false}},
    {"TimeLimitOff",
     {false, false, false, "", 30, true, false, true},
     {"cbMaxTimeout"},
     {"E-", "--", "--", "--", "E-", "--", "--", "E-", "Ex"},
     "",
     {false, false, false, "", 0, false, false, true}},
    {"TimeLimitOnWithOptions",
     {false, false, false, "", 0, false, false, false},
     {"cbMaxTimeout", "cbKillProcess", "cbHaltServerOnError"},
     {"E-", "--", "--", "--", "Ex", "E-", "Ex", "E-", "Ex"},
     "",
     {false, false, false, "", 0, true, false, true}},
    // Stored data that breaks the rules is shown and stored corrected.
    {"OnceWithoutFireAndForget",
     {false, true, true, "root", 0, false, false, false},
     {},
     {"E-", "--", "--", "--", "E-", "--", "--", "E-", "E-"},
     "",
     {false, false, false, "", 0, false, false, false}},
    {"FireAndForgetWithTimeLimit",
     {true, false, false, "", 15, true, true, true},
     {},
     {"Ex", "E-", "--", "--", "--", "--", "--", "Ex", "Ex"},
     "",
     {true, false, false, "", 0, false, true, true}},
    {"UserNamesWithoutUserCheck",
     {true, true, false, "root", 0, false, false, false},
     {},
     {"Ex", "Ex", "E-", "--", "--", "--", "--", "E-", "E-"},
     "",
     {true, true, false, "", 0, false, false, false}},
    {"OptionsWithoutTimeLimit",
     {false, false, false, "", 0, true, true, true},
     {},
     {"E-", "--", "--", "--", "E-", "--", "--", "Ex", "Ex"},
     "",
     {false, false, false, "", 0, false, true, true}},
    {"ValidDataStays",
     {true, true, true, "root;www", 0, false, false, false},
     {},
     {"Ex", "Ex", "Ex", "E-", "--", "--", "--", "E-", "E-"},
     "root;www",
     {true, true, true, "root;www", 0, false, false, false}},
};

class EditorOptions : public EditorTest, public ::testing::WithParamInterface<TOptionCase> {};

std::string StateOf(QWidget* control) {
    std::string state = control->isEnabled() ? "E" : "-";
    auto* box = qobject_cast<QCheckBox*>(control);
    // The edit and the spin box are no check boxes, so the cast gives null and their second sign
    // is always "-".
    state += box && box->isChecked() ? "x" : "-";
    return state;
}

// The state is read while the dialog is open, after the clicks and before Ok. A broken rule
// therefore shows up separately on the screen and in the stored job; cases without clicks test
// what loading alone corrects.
TEST_P(EditorOptions, FollowTheirRules) {
    const TOptionCase& c = GetParam();
    TScheduledJob& job = AddJob();
    SetOptions(job, c.Stored);
    // Keyed by control name, so that a failure names the control instead of a position in a list.
    std::map<std::string, std::string> shown, expected;
    QString names;
    ASSERT_TRUE(OpenEdit(job, [&] {
        for (const char* name : c.Clicks)
            Click(Box(name));
        for (const char* name : OptionControls)
            shown[name] = StateOf(Ctl<QWidget>(name));
        names = Edit("edFireOnlyOnceUsers")->text();
    }));
    // A case listing fewer states than there are controls fails the comparison, since shown has an
    // entry for each control. More states than controls would read past the end of OptionControls.
    for (size_t i = 0; i < c.Shown.size(); ++i)
        expected[OptionControls[i]] = c.Shown[i];
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(names, c.UserNamesShown);
    EXPECT_EQ(OptionsOf(job), c.Confirmed);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, EditorOptions, ::testing::ValuesIn(OptionCases), TCaseName());

TEST_F(EditorTest, TimeoutKeepsItsValueWhileDisabledAndCountsOnlyWhenChecked) {
    TScheduledJob& job = AddJob();
    // A stored limit above 0 opens the dialog with the box ticked; the first click below therefore
    // switches it off and the second on again.
    job.MaxTimeOut = 20;
    int shownWhileDisabled = 0;
    ASSERT_TRUE(OpenEdit(job, [&] {
        auto* spin = Ctl<QSpinBox>("edMaxTimeout");
        Retype(spin, "45");
        Click(Box("cbMaxTimeout"));
        shownWhileDisabled = spin->value();
        Click(Box("cbMaxTimeout"));
    }));
    EXPECT_EQ(shownWhileDisabled, 45);
    EXPECT_EQ(job.MaxTimeOut, 45);
}

// Each click enables the next control, so the order cannot be changed: typing into the names
// before the third click would be lost on a disabled edit.
TEST_F(EditorTest, UserNamesAreTypedOnlyWhileTheCheckIsOn) {
    ASSERT_TRUE(OpenNew([&] {
        Click(Box("cbFireAndForget"));
        Click(Box("cbFireOnlyOnce"));
        Click(Box("cbFireOnlyOnceUsers"));
        Type(Edit("edFireOnlyOnceUsers"), "root;www-data");
        EXPECT_TRUE(Ctl<QLabel>("txFireOnlyOnceUsers")->isEnabled());
    }));
    const TScheduledJob& job = *Jobs().Items(0);
    EXPECT_EQ(OptionsOf(job), (TOptions{true, true, true, "root;www-data", 0, false, false, false}));
}

TEST_F(EditorTest, ProgramPickerStartsAtTheTypedProgramAndTakesTheChoice) {
    const struct : TNamedCase {
        // An empty optional plays the user cancelling the picker.
        std::optional<QString> Answer;
        const char* Command;
    } cases[] = {{"Picked", QString("/usr/bin/rsync"), "/usr/bin/rsync"},
                 {"Cancelled", std::nullopt, "/opt/alt/sichern"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = AddJob();
        job.Command = "/opt/alt/sichern";
        TvmPickerRequest seen;
        // The answer is asked for during the click, while OpenEdit is still running, so the
        // references to seen and c are valid. The request is only kept here and checked after the
        // dialog has closed.
        TvmPickerAnswers::Queue([&](const TvmPickerRequest& request) {
            seen = request;
            return c.Answer;
        });
        Reopen();
        ASSERT_TRUE(OpenEdit(job, [&] { QTest::mouseClick(Ctl<QPushButton>("btCommand"), Qt::LeftButton); }));
        EXPECT_EQ(seen.Kind, TvmPickerRequest::pkFile);
        EXPECT_EQ(seen.FileName, "/opt/alt/sichern");
        EXPECT_EQ(seen.Filter, "Ausführbare Programme|*.exe;*.bat;*.com;*.cmd|Alle Dateien|*.*");
        EXPECT_EQ(seen.DefaultExt, "exe");
        EXPECT_EQ(job.Command, c.Command);
    }
}

// The picker opens in the working directory if one is entered, otherwise in the folder part of the
// program, closing slash included: /opt/tools/backup.sh gives /opt/tools/. A bare name such as
// backup has no folder part and gives an empty start folder.
TEST_F(EditorTest, DirectoryPickerStartsInTheWorkingOrTheProgramFolder) {
    const struct : TNamedCase {
        const char* Command;
        const char* Directory;
        const char* InitialDir;
        std::optional<QString> Answer;
        const char* Stored;
    } cases[] = {
        {"PickedFromProgramFolder", "/opt/tools/backup.sh", "", "/opt/tools/", QString("/srv/gewählt"),
         "/srv/gewählt"},
        {"PickedFromWorkingFolder", "/opt/tools/backup.sh", "/var/tmp", "/var/tmp", QString("/srv"), "/srv"},
        {"BareProgramName", "backup", "", "", QString("/srv"), "/srv"},
        {"Cancelled", "/opt/tools/backup.sh", "/var/tmp", "/var/tmp", std::nullopt, "/var/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = AddJob();
        TvmPickerRequest seen;
        TvmPickerAnswers::Queue([&](const TvmPickerRequest& request) {
            seen = request;
            return c.Answer;
        });
        Reopen();
        ASSERT_TRUE(OpenEdit(job, [&] {
            // Both texts are typed and not stored in the job beforehand, so the picker must go by
            // what the edits show at the click.
            Retype(Edit("edCommand"), c.Command);
            Retype(Edit("edDirectory"), c.Directory);
            QTest::mouseClick(Ctl<QPushButton>("btDirectory"), Qt::LeftButton);
        }));
        EXPECT_EQ(seen.Kind, TvmPickerRequest::pkFolder);
        EXPECT_EQ(seen.InitialDir, QString::fromUtf8(c.InitialDir));
        EXPECT_EQ(job.Directory, c.Stored);
    }
}

} // namespace
