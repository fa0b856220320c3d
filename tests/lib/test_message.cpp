/*
 * Checks the message dialog, from its buttons, kinds, modes and placement to the translator
 * register that supplies its texts. Tests of looks build a dialog with CreateVmMessage and inspect
 * it directly. Tests of results call VmMessageDlg or VmMessageDlgCheck, which block until the
 * dialog closes, so the action that closes it has to be queued with OnNextModal beforehand.
 * Expected texts are German, the language at start. Defaults such as the button alignment outlive
 * a single dialog, so a test that changes them affects those after it.
 */
#include "case_name.h"
#include "modal_helper.h"
#include "vl_message.h"
#include "vl_translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <optional>

using namespace vmc;

namespace {

// The captions come in the order of ButtonList, which runs from left to right in the dialog.
QStringList Captions(const TwVmMessage& dialog) {
    QStringList captions;
    for (const QPushButton* button : dialog.ButtonList())
        captions << button->text();
    return captions;
}

enum TClose { clEsc, clCloseBox, clEnter };

// Closes the next message dialog the given way; if the dialog is still open afterwards, it is closed by
// its close box and wasOpen says so.
void CloseNextWith(TClose how, bool* stillOpen = nullptr) {
    // The action runs after CloseNextWith has returned, so both values are captured by copy. The
    // bool behind stillOpen must live until the dialog call is over.
    test::OnNextModal([how, stillOpen](QWidget* modal) {
        if (how == clCloseBox)
            modal->close();
        else
            QTest::keyClick(modal, how == clEsc ? Qt::Key_Escape : Qt::Key_Return);
        // Read before the forced close below, which would hide the answer.
        if (stillOpen)
            *stillOpen = modal->isVisible();
        // Without this, a dialog that ignores the key would keep the blocking call from returning
        // and the test would hang.
        if (modal->isVisible())
            modal->close();
    });
}

// One set of buttons with the captions it must show and the results of leaving the dialog by key.
struct TButtonSetCase : test::TNamedCase {
    TVmMessageButtons Buttons;
    QStringList Captions;
    std::optional<int> EscResult;   // nullopt: Esc leaves the dialog open
    std::optional<int> EnterResult; // nullopt: not checked
};

class MessageButtonSets : public ::testing::TestWithParam<TButtonSetCase> {};

TEST_P(MessageButtonSets, CaptionsAndEscEnterAndCloseBox) {
    const TButtonSetCase& c = GetParam();
    EXPECT_EQ(Captions(*CreateVmMessage("Kopf", "Text", 0, vkInformation, c.Buttons, 0, -1, -1)), c.Captions);

    bool stillOpen = false;
    CloseNextWith(clEsc, &stillOpen);
    const int escResult = VmMessageDlg("Kopf", "Text", vkInformation, c.Buttons);
    EXPECT_EQ(stillOpen, !c.EscResult.has_value());
    // Where Esc does nothing, CloseNextWith has closed the dialog by its close box, so the result
    // is mrCancel. With Ok and Ignore, for instance, stillOpen is true and the result is mrCancel.
    EXPECT_EQ(escResult, c.EscResult.value_or(mrCancel));

    CloseNextWith(clCloseBox);
    // The close box gives mrCancel for every set, even for a lone Ok, where Esc gives mrOk.
    EXPECT_EQ(VmMessageDlg("Kopf", "Text", vkInformation, c.Buttons), mrCancel);

    if (c.EnterResult) {
        CloseNextWith(clEnter);
        EXPECT_EQ(VmMessageDlg("Kopf", "Text", vkInformation, c.Buttons), *c.EnterResult);
    }
}

// Esc takes Cancel if the set has it, otherwise No in Yes/No, and Ok when it stands alone; with
// Abort it gives mrCancel. Ok beside Ignore or NoToAll is not enough, so Esc leaves those dialogs
// open. The last row also shows that buttons have a fixed order: YesToAll is named first but
// stands after All.
INSTANTIATE_TEST_SUITE_P(
    All, MessageButtonSets,
    ::testing::Values(
        TButtonSetCase{"NoButtons", {}, {}, std::nullopt, std::nullopt},
        TButtonSetCase{"YesNo", {vbYes, vbNo}, {"&Ja", "&Nein"}, mrNo, mrYes},
        TButtonSetCase{
            "YesNoCancel", {vbYes, vbNo, vbCancel}, {"&Ja", "&Nein", "Abbrechen"}, mrCancel, mrYes},
        TButtonSetCase{"Ok", {vbOk}, {"Ok"}, mrOk, mrOk},
        TButtonSetCase{"OkCancel", {vbOk, vbCancel}, {"Ok", "Abbrechen"}, mrCancel, mrOk},
        TButtonSetCase{"OkIgnore", {vbOk, vbIgnore}, {"Ok", "&Ignorieren"}, std::nullopt, mrOk},
        TButtonSetCase{
            "OkNoToAll", {vbOk, vbNoToAll}, {"Ok", QString::fromUtf8("Nein für alle")}, std::nullopt, mrOk},
        TButtonSetCase{"AbortRetryIgnore",
                       {vbAbort, vbRetry, vbIgnore},
                       {"Abbruch", "&Wiederholen", "&Ignorieren"},
                       mrCancel,
                       std::nullopt},
        TButtonSetCase{"YesToAllAllHelp",
                       {vbYesToAll, vbAll, vbHelp},
                       {"&Alle", QString::fromUtf8("Ja für alle"), "&Hilfe"},
                       std::nullopt,
                       std::nullopt}),
    test::TCaseName());

TEST(MessageButtons, EachButtonGivesItsResultAndHelpDoesNotClose) {
    // Two results differ from the button's name: Abort gives mrCancel, and Help gives mrCancel
    // only because the action closes the dialog after the click has left it open.
    const struct : test::TNamedCase {
        TVmMessageButton Button;
        int Result;
    } table[] = {{"Yes", vbYes, mrYes},
                 {"No", vbNo, mrNo},
                 {"Ok", vbOk, mrOk},
                 {"Cancel", vbCancel, mrCancel},
                 {"Abort", vbAbort, mrCancel},
                 {"Retry", vbRetry, mrRetry},
                 {"Ignore", vbIgnore, mrIgnore},
                 {"All", vbAll, mrAll},
                 {"NoToAll", vbNoToAll, mrNoToAll},
                 {"YesToAll", vbYesToAll, mrYesToAll},
                 {"Help", vbHelp, mrCancel}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.Name);
        bool stillOpen = false;
        // Capturing by reference works here because VmMessageDlg blocks within the same pass of
        // the loop, so stillOpen is still alive when the action runs.
        test::OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TwVmMessage*>(modal);
            ASSERT_NE(dialog, nullptr);
            ASSERT_EQ(dialog->ButtonList().size(), 1u);
            QTest::mouseClick(dialog->ButtonList().front(), Qt::LeftButton);
            // Taken right after the click: a button with a result has hidden the dialog by now,
            // while Help has not.
            stillOpen = modal->isVisible();
            if (stillOpen)
                modal->close();
        });
        EXPECT_EQ(VmMessageDlg({}, "Text", vkWarning, {c.Button}), c.Result) << int(c.Button);
        EXPECT_EQ(stillOpen, c.Button == vbHelp) << int(c.Button);
    }
}

TEST(MessageButtons, AlignRightEndsSixteenPixelsInsideAndLeftStartsAtEight) {
    const TVmMessageButtons three{vbYes, vbNo, vbCancel};
    for (const uint8_t align : {uint8_t(1), uint8_t(0)}) {
        // Set before the dialog is created, as the buttons are already laid out when
        // CreateVmMessage returns.
        SetDefaultButtonAlign(align);
        const auto dialog = CreateVmMessage({}, "Text", 0, vkConfirmation, three, 0, -1, -1);
        const auto& buttons = dialog->ButtonList();
        ASSERT_EQ(buttons.size(), 3u);
        // Each button is 75 by 25 pixels with its top at 8, whatever the alignment; x is checked
        // apart below.
        for (const QPushButton* button : buttons)
            EXPECT_EQ(button->geometry(), QRect(button->x(), 8, 75, 25));
        // The gap is 8 pixels, so each button starts 83 pixels after the one before it.
        EXPECT_EQ(buttons[1]->x() - (buttons[0]->x() + 75), 8);
        EXPECT_EQ(buttons[2]->x() - (buttons[1]->x() + 75), 8);
        if (align == 1) {
            // Aligned right, the right edge of the last button lies 16 pixels inside the dialog.
            EXPECT_EQ(buttons[2]->x() + 75, dialog->width() - 16);
        } else {
            EXPECT_EQ(buttons[0]->x(), 8);
        }
    }
    // Leaves right alignment set for the tests that follow, since the loop ends with left.
    SetDefaultButtonAlign(1);
}

struct TKindCase : test::TNamedCase {
    // An int rather than the enum, so that the table can also hold a number such as 7, which is
    // cast when the dialog is made.
    int Kind;
    uint8_t Mode;
    const char* Headline;
    bool HasIcon;
};

class MessageKinds : public ::testing::TestWithParam<TKindCase> {};

TEST_P(MessageKinds, DefaultHeadlineAndIcon) {
    const TKindCase& c = GetParam();
    const auto dialog =
        CreateVmMessage({}, "Text", c.Mode, static_cast<TVmMessageKind>(c.Kind), {vbOk}, 0, -1, -1);
    // No headline is passed in, so the dialog has to choose one by its kind.
    EXPECT_EQ(dialog->Headline(), QString::fromUtf8(c.Headline));
    const QPixmap icon = dialog->findChild<QLabel*>("pbIcon")->pixmap();
    EXPECT_EQ(!icon.isNull(), c.HasIcon);
}

// For vkMessage the icon depends on the mode: none in modes 0 and 8, but one in the password and
// value modes 2 and 5. The unknown kind 7 takes the headline "Information" but gets no icon.
INSTANTIATE_TEST_SUITE_P(
    All, MessageKinds,
    ::testing::Values(TKindCase{"Warning", vkWarning, 0, "Warnung", true},
                      TKindCase{"Error", vkError, 0, "Fehler", true},
                      TKindCase{"InformationInCheckBoxMode", vkInformation, 6, "Information", true},
                      TKindCase{"Confirmation", vkConfirmation, 0, "Bestätigung", true},
                      TKindCase{"Message", vkMessage, 0, "Nachricht", false},
                      TKindCase{"MessageInPasswordMode", vkMessage, 2, "Nachricht", true},
                      TKindCase{"MessageInValueMode", vkMessage, 5, "Nachricht", true},
                      TKindCase{"MessageInUnknownMode", vkMessage, 8, "Nachricht", false},
                      TKindCase{"UnknownKind", 7, 0, "Information", false}),
    test::TCaseName());

TEST(MessageDialog, GivenHeadlineCaptionAndText) {
    // The default caption becomes the window title of dialogs made afterwards, so it is set first.
    // It is a separate text from the headline inside the dialog.
    SetDefaultDialogCaption("velmorCron");
    const auto dialog = CreateVmMessage("Geplante Aufgabe löschen", "Soll die Aufgabe gelöscht werden?", 0,
                                        vkConfirmation, {vbYes, vbNo}, 0, -1, -1);
    EXPECT_EQ(dialog->Headline(), "Geplante Aufgabe löschen");
    EXPECT_EQ(dialog->windowTitle(), "velmorCron");
    EXPECT_EQ(dialog->findChild<QLabel*>("txMessage")->text(), "Soll die Aufgabe gelöscht werden?");
    // The placement test below reckons with this same size.
    EXPECT_EQ(dialog->size(), QSize(416, 226));
    dialog->show();
    test::SaveScreenshot(dialog.get(), "TwVmMessage");
}

// For one mode, the object name of the page in front and the names of the controls that must show
// or be hidden on it.
struct TModeCase : test::TNamedCase {
    uint8_t Mode;
    const char* Page;
    QStringList Visible;
    QStringList Hidden;
};

class MessageModes : public ::testing::TestWithParam<TModeCase> {};

TEST_P(MessageModes, ShowPageAndControls) {
    const TModeCase& c = GetParam();
    const auto dialog = CreateVmMessage({}, "Text", c.Mode, vkMessage, {vbOk}, 0, -1, -1);
    // The mode comes back exactly as given, with its high bit or an unknown number, even where the
    // display treats it as another mode.
    EXPECT_EQ(dialog->Mode(), c.Mode);
    EXPECT_EQ(dialog->findChild<QStackedWidget*>("nbContent")->currentWidget()->objectName(), c.Page);
    // The dialog is never shown here, so isVisible would be false for every control. isVisibleTo
    // asks whether the control would show if the dialog did.
    for (const QString& name : c.Visible)
        EXPECT_TRUE(dialog->findChild<QWidget*>(name)->isVisibleTo(dialog.get())) << name.toStdString();
    for (const QString& name : c.Hidden)
        EXPECT_FALSE(dialog->findChild<QWidget*>(name)->isVisibleTo(dialog.get())) << name.toStdString();
}

// The high bit does not change the choice of page: 0x86 is 0x80 + 6 and shows the same check box
// as mode 6. Mode 9 keeps the message page that a new dialog starts with.
INSTANTIATE_TEST_SUITE_P(
    All, MessageModes,
    ::testing::Values(
        TModeCase{"Message", 0, "Meldung", {"txMessage"}, {}},
        TModeCase{"Password", 1, "Passwort", {"edPassword"}, {"edPassword2", "edOldPassword"}},
        TModeCase{"PasswordTwice", 2, "Passwort", {"edPassword", "edPassword2"}, {"edOldPassword"}},
        TModeCase{"PasswordChange", 3, "Passwort", {"edPassword", "edPassword2", "edOldPassword"}, {}},
        TModeCase{"Text", 4, "Parameter", {"txParameter", "edParameter"}, {"cbParameterList", "cbParameter"}},
        TModeCase{
            "CheckBox", 6, "Parameter", {"cbParameter"}, {"txParameter", "edParameter", "cbParameterList"}},
        TModeCase{"List", 7, "Parameter", {"txParameter", "cbParameterList"}, {"edParameter", "cbParameter"}},
        TModeCase{"MessageWithHighBit", 0x80, "Meldung", {"txMessage"}, {}},
        TModeCase{"CheckBoxWithHighBit", 0x86, "Parameter", {"cbParameter"}, {"edParameter"}},
        // 8 to 127 leave the page as it was
        TModeCase{"UnknownKeepsThePage", 9, "Meldung", {"txMessage"}, {}}),
    test::TCaseName());

TEST(MessageModes, PasswordLabelsAndValueEdits) {
    const auto dialog = CreateVmMessage({}, "Text", 3, vkMessage, {vbOk}, 0, -1, -1);
    EXPECT_EQ(dialog->findChild<QLabel*>("txPassword")->text(), "&neues Passwort:");
    EXPECT_EQ(dialog->findChild<QLabel*>("txOldPassword")->text(), "&Bisheriges Passwort:");
    EXPECT_EQ(dialog->findChild<QLabel*>("txPassword2")->text(), QString::fromUtf8("&Bestätigung:"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>("edPassword")->echoMode(), QLineEdit::Password);
    // Switching the mode of an existing dialog must renew its labels: the same label read "&neues
    // Passwort:" in mode 3.
    dialog->SetMode(1);
    EXPECT_EQ(dialog->findChild<QLabel*>("txPassword")->text(), "&Passwort:");

    dialog->SetMode(5);
    EXPECT_EQ(dialog->findChild<QLabel*>("txParameter")->text(), "&Wert:");
    auto* edit = dialog->findChild<QLineEdit*>("edParameter");
    dialog->show();
    edit->setFocus();
    // Mode 5 takes digits only: the letter and the minus sign are dropped, so "4a2-7" leaves 427.
    // Backspace must still get through the filter.
    QTest::keyClicks(edit, "4a2-7");
    EXPECT_EQ(edit->text(), "427");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "42");
    // The change to mode 4 lifts the filter but keeps the text, so the x is added to the 42 left
    // from before.
    dialog->SetMode(4);
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(edit->text(), "42x");

    dialog->SetMode(6);
    // The check box takes the place of the edit, which is hidden in mode 6.
    EXPECT_EQ(dialog->ParameterCheckBox()->y(), edit->y());
}

// Start is the state handed to the dialog, Toggle says whether the box is clicked, and How is the
// way the dialog is closed.
struct TCheckCase : test::TNamedCase {
    bool Start;
    bool Toggle;
    TClose How;
    int Result;
};

class MessageCheck : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(MessageCheck, HandsBackTheBoxWhicheverWayItCloses) {
    const TCheckCase& c = GetParam();
    QString headline;
    QString text;
    QString boxCaption;
    // Texts are only collected while the dialog is open and compared after it has closed, because
    // the dialog is gone once the call returns.
    test::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TwVmMessage*>(modal);
        ASSERT_NE(dialog, nullptr);
        headline = dialog->Headline();
        text = dialog->findChild<QLabel*>("txParameterMessage")->text();
        boxCaption = dialog->ParameterCheckBox()->text();
        QCheckBox* box = dialog->ParameterCheckBox();
        // The click goes near the left edge, onto the box itself. By default it would go to the
        // middle of the widget, which can lie beyond the caption of a wide check box.
        if (c.Toggle)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        if (c.How == clCloseBox)
            modal->close();
        else
            QTest::keyClick(modal, c.How == clEsc ? Qt::Key_Escape : Qt::Key_Return);
    });
    // Passed in as the starting state and overwritten with the final one.
    bool checked = c.Start;
    EXPECT_EQ(VmMessageDlgCheck("Das Fenster wird in den Infobereich verkleinert.", vkInformation, {vbOk}, 0,
                                checked),
              c.Result);
    // The inequality works as an exclusive or: start true with a click gives false, start true
    // without one stays true. It must hold for the close box too, so a cancelled dialog still
    // hands its state back.
    EXPECT_EQ(checked, c.Start != c.Toggle);
    EXPECT_EQ(headline, "Information");
    EXPECT_EQ(text, "Das Fenster wird in den Infobereich verkleinert.");
    EXPECT_EQ(boxCaption, "Nicht mehr anzeigen");
}

// With Ok as the only button, Esc counts as Ok, while the close box gives mrCancel.
INSTANTIATE_TEST_SUITE_P(
    All, MessageCheck,
    ::testing::Values(TCheckCase{"TickedThenEsc", false, true, clEsc, mrOk},
                      TCheckCase{"TickedThenCloseBox", false, true, clCloseBox, mrCancel},
                      TCheckCase{"KeptTickedThenCloseBox", true, false, clCloseBox, mrCancel},
                      TCheckCase{"UntickedThenEnter", true, true, clEnter, mrOk},
                      TCheckCase{"UntouchedThenEnter", false, false, clEnter, mrOk}),
    test::TCaseName());

TEST(MessageCheck, Screenshot) {
    // The call below blocks, so the picture has to be taken from the queued action, before the
    // dialog is closed.
    test::OnNextModal([](QWidget* modal) {
        test::SaveScreenshot(modal, "TwVmMessage_Check");
        modal->close();
    });
    bool checked = false;
    VmMessageDlgCheck("Das Fenster wird in den Infobereich verkleinert.", vkInformation, {vbOk}, 0, checked);
}

TEST(MessagePlacement, CentredAndKeptInsideTheWorkArea) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(416, 226);
    // On a work area of 1920 by 1040 at the origin this gives (1920 - 416) / 2 = 752 and (1040 -
    // 226) / 2 = 407.
    const QPoint centred(work.x() + (work.width() - size.width()) / 2,
                         work.y() + (work.height() - size.height()) / 2);
    // Passing -1 for both coordinates asks for the centre of the work area.
    EXPECT_EQ(CreateVmMessage({}, "Text", 0, vkInformation, {vbOk}, 0, -1, -1)->pos(), centred);
    EXPECT_EQ(CreateVmMessage({}, "Text", 0, vkInformation, {vbOk}, 0, 10, 20)->pos(), QPoint(10, 20));
    // A position too far out is pulled back until the right and bottom edges of the dialog meet
    // those of the work area.
    EXPECT_EQ(CreateVmMessage({}, "Text", 0, vkInformation, {vbOk}, 0, 5000, 5000)->pos(),
              QPoint(work.x() + work.width() - size.width(), work.y() + work.height() - size.height()));
    // Only both coordinates together place the dialog.
    EXPECT_EQ(CreateVmMessage({}, "Text", 0, vkInformation, {vbOk}, 0, 10, -1)->pos(), centred);
}

TEST(Languages, NamesByIndexAndGermanAtStart) {
    EXPECT_EQ(TvmTranslatorList::GetLanguageName(0), "Deutsch");
    EXPECT_EQ(TvmTranslatorList::GetLanguageName(1), "English");
    // An index outside the list gives an empty name, not an error; a negative one does the same.
    EXPECT_EQ(TvmTranslatorList::GetLanguageName(2), "");
    EXPECT_EQ(TvmTranslatorList::GetLanguageName(-1), "");
    EXPECT_EQ(TvmTranslatorList::Instance().LanguageIndex(), 0);
    EXPECT_EQ(TvmTranslatorList::Instance().GetCurrentLanguage(), "Deutsch");
}

TEST(Languages, DialogsEnterAndLeaveTheRegister) {
    // Other translators may already be registered, so only the change against this number is
    // checked.
    const qsizetype before = TvmTranslatorList::Instance().Count();
    for (int i = 0; i < 3; ++i) {
        auto dialog = CreateVmMessage({}, "Text", 0, vkInformation, {vbOk}, 0, -1, -1);
        const TvmTranslator* translator = dialog->Translator();
        EXPECT_TRUE(TvmTranslatorList::Instance().Contains(translator));
        EXPECT_EQ(TvmTranslatorList::Instance().Count(), before + 1);
        // Destroying the dialog must take its translator off the list. The pointer dangles from
        // here on and serves only as an address to look for.
        dialog.reset();
        EXPECT_FALSE(TvmTranslatorList::Instance().Contains(translator));
    }
    EXPECT_EQ(TvmTranslatorList::Instance().Count(), before);
}

TEST(Languages, EnglishTablesAndUnknownLanguage) {
    // Mode 4 puts txParameter to use, so the test can follow a visible label as well as the
    // translator's table.
    const auto dialog = CreateVmMessage({}, "Text", 4, vkConfirmation, {vbYes, vbNo, vbHelp}, 0, -1, -1);
    TvmTranslator* translator = dialog->Translator();
    EXPECT_EQ(translator->Language(), "Deutsch");
    // The switch must reach the labels of the open dialog at once, not only later calls of Text.
    translator->SetLanguage("English");
    EXPECT_EQ(translator->Text("BtnYes"), "&Yes");
    EXPECT_EQ(translator->Text("BtnNoToAll"), "No for all");
    EXPECT_EQ(translator->Text("LblNewPassword"), "&New password:");
    EXPECT_EQ(dialog->findChild<QLabel*>("txParameter")->text(), "&Value:");
    // An unknown key gives an empty text, whereas an unknown language throws.
    EXPECT_EQ(translator->Text("NoSuchKey"), "");
    EXPECT_THROW(translator->SetLanguage("Klingonisch"), std::invalid_argument);
    // The failed switch must leave the former language in force.
    EXPECT_EQ(translator->Language(), "English");
    translator->SetLanguage("Deutsch");
    EXPECT_EQ(dialog->findChild<QLabel*>("txParameter")->text(), "&Wert:");
}

} // namespace
