// The job editor's mail pages: default texts, the enabled state of their controls, the attachment lists.
#include "case_name.h"
#include "edit_fixture.h"

#include <vector>

using namespace vmc;
using namespace vmc::test;

namespace {

// Checks the success and the failure mail page with the same code: the helpers build control names
// from the page name, and a first letter of E picks the success mail, another letter the failure
// mail. The tests open the editor on a job, act in the callback, and compare what was shown and
// what the job holds after OK. Buttons that edit or delete an attachment work on the selected
// item, so a selection has to exist before they are clicked.
class EditorMail : public EditorTest {
protected:
    // Gives lbErfolgAnhang for "Erfolg". The built string lives until the whole expression ends,
    // so the pointer from c_str is still valid inside Ctl.
    QListWidget* List(const char* page) {
        return Ctl<QListWidget>((std::string("lb") + page + "Anhang").c_str());
    }
    QPushButton* Button(const char* page, const char* what) {
        return Ctl<QPushButton>((std::string("bt") + page + "Anhang" + what).c_str());
    }
    QStringList Items(const char* page) {
        QStringList items;
        for (int i = 0; i < List(page)->count(); ++i)
            items << List(page)->item(i)->text();
        return items;
    }
    // Gives the row of the selected item, or -1 with no selection.
    int Selected(const char* page) {
        const auto selected = List(page)->selectedItems();
        return selected.isEmpty() ? -1 : List(page)->row(selected.first());
    }
    // A click into the list on an item, with the list's page shown as a user sees it.
    void ClickItem(const char* page, int row) {
        // The page has to be current before the click, since the list must be laid out on screen
        // for visualItemRect to give a place to hit.
        Ctl<QTabWidget>("pcSettings")
            ->setCurrentWidget(Ctl<QWidget>(page[0] == 'E' ? "tsErfolgsMail" : "tsFehlerMail"));
        QListWidget* list = List(page);
        // Goes to the viewport because visualItemRect counts in its coordinates and the list takes
        // its item clicks there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    void ClickButton(const char* page, const char* what) {
        QTest::mouseClick(Button(page, what), Qt::LeftButton);
    }
};

// Subject, recipient and sender of a disabled mail are replaced by the defaults as the editor
// opens, and OK stores these. The failure mail is enabled and runs through the same opening with
// its own texts intact.
TEST_F(EditorMail, DisabledMailShowsAndStoresTheDefaultTexts) {
    TScheduledJob& job = AddJob();
    job.SuccessMail = {
        false, "alter Betreff", "alt@example.org", "cc@example.org", "von@example.org", {"/a"}, true, {}};
    job.FailureMail = {true, "Fehler!", "ops@example.org", "", "cron@host", {"/var/log/x"}, true, {}};
    QString subject, to, from, failureSubject;
    ASSERT_TRUE(OpenEdit(job, [&] {
        subject = Edit("edErfolgBetreff")->text();
        to = Edit("edErfolgAn")->text();
        from = Edit("edErfolgVon")->text();
        failureSubject = Edit("edFehlerBetreff")->text();
    }));
    EXPECT_EQ(subject, "[velmorCron] Aufgabe erfolgreich ausgeführt");
    EXPECT_EQ(to, Recipient);
    EXPECT_EQ(from, Sender);
    EXPECT_EQ(failureSubject, "Fehler!");
    EXPECT_EQ(job.SuccessMail.Subject, "[velmorCron] Aufgabe erfolgreich ausgeführt");
    EXPECT_EQ(job.SuccessMail.Recipient, Recipient);
    EXPECT_EQ(job.SuccessMail.Sender, Sender);
    // Fields without a control stay as they were.
    EXPECT_EQ(job.SuccessMail.CCRecipient, "cc@example.org");
    EXPECT_TRUE(job.SuccessMail.AttachScreenShot);
    EXPECT_EQ(job.SuccessMail.Attachments, (TStringList{"/a"}));
    EXPECT_EQ(job.FailureMail.Subject, "Fehler!");
    EXPECT_EQ(job.FailureMail.Recipient, "ops@example.org");
    EXPECT_EQ(job.FailureMail.Sender, "cron@host");
    EXPECT_TRUE(job.FailureMail.AttachScreenShot);
}

TEST_F(EditorMail, ControlsFollowTheMailBoxAndKeepTheirTexts) {
    const struct {
        const char* Page;
        const char* Box;
        std::vector<const char*> Controls;
    } pages[] = {
        {"Erfolg",
         "cbErfolgsMail",
         {"edErfolgBetreff", "edErfolgAn", "edErfolgVon", "lbErfolgAnhang", "btErfolgAnhangNeu",
          "txErfolgBetreff", "txErfolgAn", "txErfolgVon", "txErfolgAnhang"}},
        {"Fehler",
         "cbFehlerMail",
         {"edFehlerBetreff", "edFehlerAn", "edFehlerVon", "lbFehlerAnhang", "btFehlerAnhangNeu",
          "txFehlerBetreff", "txFehlerAn", "txFehlerVon", "txFehlerAnhang", "cbFehlerScreenShot"}},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Page);
        TScheduledJob& job = AddJob();
        // Names are kept with the states, so a failure reported after the dialog has closed can
        // still say which control was wrong.
        std::vector<std::pair<std::string, bool>> offAtStart, onAfterClick;
        bool editSelectedOff = false;
        Reopen();
        ASSERT_TRUE(OpenEdit(job, [&] {
            for (const char* name : p.Controls)
                offAtStart.emplace_back(name, Ctl<QWidget>(name)->isEnabled());
            Click(Box(p.Box));
            for (const char* name : p.Controls)
                onAfterClick.emplace_back(name, Ctl<QWidget>(name)->isEnabled());
            // Edit and delete stay off although the mail is now on, because no attachment is
            // selected.
            editSelectedOff =
                !Button(p.Page, "Bearbeiten")->isEnabled() && !Button(p.Page, "Loeschen")->isEnabled();
            Retype(Edit((std::string("ed") + p.Page + "Betreff").c_str()), "eigener Betreff");
            Click(Box(p.Box));
        }));
        for (const auto& [name, enabled] : offAtStart)
            EXPECT_FALSE(enabled) << name;
        for (const auto& [name, enabled] : onAfterClick)
            EXPECT_TRUE(enabled) << name;
        EXPECT_TRUE(editSelectedOff);
        const TJobMail& mail = p.Page[0] == 'E' ? job.SuccessMail : job.FailureMail;
        EXPECT_FALSE(mail.Enabled);
        // Typed text is stored even though the mail is off again; the defaults come in on opening,
        // not on confirming.
        EXPECT_EQ(mail.Subject, "eigener Betreff");
    }
}

// One click turns the mail off and with it disables the box, whose check must still reach the job.
TEST_F(EditorMail, ScreenShotBoxKeepsItsStateWhileDisabled) {
    TScheduledJob& job = AddJob();
    job.FailureMail.Enabled = true;
    job.FailureMail.AttachScreenShot = true;
    ASSERT_TRUE(OpenEdit(job, [&] { Click(Box("cbFehlerMail")); }));
    EXPECT_FALSE(job.FailureMail.Enabled);
    EXPECT_TRUE(job.FailureMail.AttachScreenShot);
}

// Clicked is the row deleted; Selected is the row selected afterwards, counted in the shortened
// list, with -1 for none.
struct TDeleteCase : TNamedCase {
    std::vector<std::string> Items;
    int Clicked;
    QStringList Left;
    int Selected;
    bool EditAndDeleteEnabled;
};

class EditorAttachmentDelete : public EditorMail, public ::testing::WithParamInterface<TDeleteCase> {};

TEST_P(EditorAttachmentDelete, SelectsTheNextItemOrTheNewLast) {
    const TDeleteCase& c = GetParam();
    for (const char* page : {"Erfolg", "Fehler"}) {
        SCOPED_TRACE(page);
        TScheduledJob& job = AddJob();
        TJobMail& mail = page[0] == 'E' ? job.SuccessMail : job.FailureMail;
        mail.Enabled = true;
        mail.Attachments = c.Items;
        QStringList left;
        // Start values that no case expects, -2 and the opposite flag, make the checks fail if the
        // callback did not run.
        int selected = -2;
        bool enabled = !c.EditAndDeleteEnabled;
        Reopen();
        ASSERT_TRUE(OpenEdit(job, [&] {
            ClickItem(page, c.Clicked);
            ClickButton(page, "Loeschen");
            left = Items(page);
            selected = Selected(page);
            enabled = Button(page, "Bearbeiten")->isEnabled() && Button(page, "Loeschen")->isEnabled();
        }));
        EXPECT_EQ(left, c.Left);
        EXPECT_EQ(selected, c.Selected);
        EXPECT_EQ(enabled, c.EditAndDeleteEnabled);
        EXPECT_EQ(mail.Attachments.size(), static_cast<size_t>(c.Left.size()));
    }
}

// Deleting row 2 of three leaves rows 0 and 1, so the selection moves to 1; deleting row 1 keeps
// row 1, which now is /c. With the only item gone nothing is selected and both buttons are off.
INSTANTIATE_TEST_SUITE_P(
    All, EditorAttachmentDelete,
    ::testing::Values(TDeleteCase{"LastOfThree", {"/a", "/b", "/c"}, 2, {"/a", "/b"}, 1, true},
                      TDeleteCase{"FirstOfThree", {"/a", "/b", "/c"}, 0, {"/b", "/c"}, 0, true},
                      TDeleteCase{"MiddleOfThree", {"/a", "/b", "/c"}, 1, {"/a", "/c"}, 1, true},
                      TDeleteCase{"OnlyOne", {"/a"}, 0, {}, -1, false}),
    TCaseName());

TEST_F(EditorMail, NewAndEditUseThePickerAndKeepDuplicates) {
    TScheduledJob& job = AddJob();
    job.FailureMail.Enabled = true;
    job.FailureMail.Attachments = {"/var/log/a.log"};
    std::vector<QString> presets;
    // path is copied since the parameter is gone when the picker asks; presets is shared, so the
    // calls collect there in order.
    auto answer = [&](std::optional<QString> path) {
        TvmPickerAnswers::Queue([&presets, path](const TvmPickerRequest& request) {
            presets.push_back(request.FileName);
            return path;
        });
    };
    answer(QString("/var/log/a.log")); // Neu: a duplicate
    answer(std::nullopt);              // Neu, cancelled
    answer(QString("/var/log/b.log")); // Bearbeiten of the selected first item
    answer(std::nullopt);              // Bearbeiten, cancelled
    QStringList afterNew;
    int selectedAfterNew = -1;
    bool editEnabledAfterNew = false;
    ASSERT_TRUE(OpenEdit(job, [&] {
        ClickButton("Fehler", "Neu");
        afterNew = Items("Fehler");
        selectedAfterNew = Selected("Fehler");
        editEnabledAfterNew = Button("Fehler", "Bearbeiten")->isEnabled();
        ClickButton("Fehler", "Neu");
        // Neu selected the item it added in row 1, so row 0 has to be clicked for Bearbeiten to
        // work on it.
        ClickItem("Fehler", 0);
        ClickButton("Fehler", "Bearbeiten");
        ClickButton("Fehler", "Bearbeiten");
    }));
    EXPECT_EQ(afterNew, (QStringList{"/var/log/a.log", "/var/log/a.log"}));
    EXPECT_EQ(selectedAfterNew, 1);
    EXPECT_TRUE(editEnabledAfterNew);
    // Neu offers no file and Bearbeiten the selected one. The last entry is already b.log, put
    // there by the edit before, and the cancelled fourth answer leaves it.
    EXPECT_EQ(presets, (std::vector<QString>{"", "", "/var/log/a.log", "/var/log/b.log"}));
    EXPECT_EQ(job.FailureMail.Attachments, (TStringList{"/var/log/b.log", "/var/log/a.log"}));
    EXPECT_TRUE(job.SuccessMail.Attachments.empty());
}

} // namespace
