// The settings dialog and the last-run dialog.
#include "case_name.h"
#include "dialog_driver.h"
#include "mail_servers.h"
#include "private_keyring.h"
#include "text_contrast.h"
#include "vl_fodlg.h"
#include "vmc_lrun.h"
#include "vmc_opt.h"
#include "vmc_scramble.h"
#include "vmc_secretstore.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include <memory>
#include <optional>

using namespace vmc;
using namespace vmc::test;

namespace {

// Fixture for the settings dialog. FStorage lives for the whole test, so a second Open sees what
// the first one stored, while FDialog is replaced by each Open and stays alive after closing so
// that a test can still question it. FDialog is declared last and is therefore destroyed before
// the storage it was given.
class SettingsTest : public ::testing::Test {
protected:
    // Builds a new dialog on FStorage, lets RunDialog execute it, run the drive callback while it
    // is open and close it in the way asked for. The result is true when the dialog was confirmed.
    // Control pointers from an earlier Open are dangling after this call.
    bool Open(const std::function<void()>& drive, TClose close = clOk) {
        FDialog = std::make_unique<TwVelmorCronSettings>(nullptr, FStorage);
        return RunDialog(
            FDialog.get(), [&] { return FDialog->Execute(); }, drive, close);
    }
    template <class T> T* Ctl(const char* name) { return Find<T>(FDialog.get(), name); }
    QLineEdit* Edit(const char* name) { return Ctl<QLineEdit>(name); }

    TJobStorage FStorage;
    std::unique_ptr<TwVelmorCronSettings> FDialog;
};

TEST_F(SettingsTest, ShowsEverySettingAndStoresOnlyOnOk) {
    // Every way of closing gets the same edits; only clOk may let them through to the storage.
    for (TClose close : {clOk, clCancel, clEscape, clCloseBox}) {
        SCOPED_TRACE(CloseName(close));
        // All values are set again in each round, because the round with clOk has overwritten
        // them.
        FStorage.MaxLogLines = 250;
        FStorage.SmtpHost = "smtp.example.org:587";
        FStorage.SmtpSender = "cron@example.org";
        FStorage.SmtpRecipient = "admin@example.org";
        FStorage.PopBeforeSmtp = true;
        FStorage.Pop3Host = "pop.example.org";
        FStorage.Pop3User = "cron";
        FStorage.Pop3Password = ScrambleToHex("alt");
        FStorage.SendCrashReport = false;
        FStorage.RestartAfterCrash = true;
        FStorage.HideSendToTrayWarning = true;
        std::vector<QString> shown;
        // Starts at -1 so that a callback that never ran cannot pass for the first page.
        int page = -1;
        const bool confirmed = Open(
            [&] {
                page = Ctl<QTabWidget>("pcSettings")->currentIndex();
                shown.push_back(QString::number(Ctl<QSpinBox>("edMaxLogLines")->value()));
                for (const char* name : {"edSmtpHost", "edSmtpSender", "edSmtpRecipient", "edPop3Host",
                                         "edPop3User", "edPop3Password"})
                    shown.push_back(Edit(name)->text());
                // The box takes negative numbers: -5 is expected back unchanged, not clamped to 0.
                Retype(Ctl<QSpinBox>("edMaxLogLines"), "-5");
                // The blanks around the host are deliberate; the dialog stores the text as typed,
                // without trimming.
                Retype(Edit("edSmtpHost"), " mail.example.org ");
                Retype(Edit("edSmtpSender"), "neu@example.org");
                Retype(Edit("edSmtpRecipient"), "a@example.org;b@example.org");
                Retype(Edit("edPop3Host"), "pop3.example.org");
                Retype(Edit("edPop3User"), "benutzer");
                // The POP3 fields are typed into before this click, since clearing the box
                // disables them. Each of the three clicks flips the value set above: true to
                // false, false to true, true to false.
                Click(Ctl<QCheckBox>("cbPopBeforeSmtp"));
                Click(Ctl<QCheckBox>("cbSendCrashReport"));
                Click(Ctl<QCheckBox>("cbRestartAfterCrash"));
            },
            close);
        EXPECT_EQ(page, 0);
        EXPECT_EQ(shown, (std::vector<QString>{"250", "smtp.example.org:587", "cron@example.org",
                                               "admin@example.org", "pop.example.org", "cron", "alt"}));
        EXPECT_EQ(confirmed, close == clOk);
        EXPECT_EQ(FStorage.MaxLogLines, confirmed ? -5 : 250);
        EXPECT_EQ(FStorage.SmtpHost, confirmed ? " mail.example.org " : "smtp.example.org:587");
        EXPECT_EQ(FStorage.SmtpSender, confirmed ? "neu@example.org" : "cron@example.org");
        EXPECT_EQ(FStorage.SmtpRecipient, confirmed ? "a@example.org;b@example.org" : "admin@example.org");
        // It began as true and was clicked once, so it is false after "Ok" and still true
        // otherwise. RestartAfterCrash below follows the same pattern, SendCrashReport the
        // opposite one.
        EXPECT_EQ(FStorage.PopBeforeSmtp, !confirmed);
        EXPECT_EQ(FStorage.Pop3Host, confirmed ? "pop3.example.org" : "pop.example.org");
        EXPECT_EQ(FStorage.Pop3User, confirmed ? "benutzer" : "cron");
        EXPECT_EQ(FStorage.SendCrashReport, confirmed);
        EXPECT_EQ(FStorage.RestartAfterCrash, !confirmed);
        // No control was touched for this setting, so it has to survive an "Ok" as well as a
        // cancel.
        EXPECT_TRUE(FStorage.HideSendToTrayWarning);
    }
}

TEST_F(SettingsTest, Pop3EditsFollowTheirBoxAndKeepTheirTexts) {
    FStorage.Pop3Host = "pop.example.org";
    FStorage.Pop3User = "cron";
    FStorage.Pop3Password = ScrambleToHex("geheim");
    const char* const edits[] = {"edPop3Host", "edPop3User", "edPop3Password"};
    // Three snapshots of the enabled state: on opening, after ticking the box and after clearing
    // it again. They are compared after the dialog has closed.
    std::vector<bool> atStart, checked, unchecked;
    bool labelsEnabled = false;
    ASSERT_TRUE(Open([&] {
        auto* box = Ctl<QCheckBox>("cbPopBeforeSmtp");
        for (const char* name : edits)
            atStart.push_back(Edit(name)->isEnabled());
        Click(box);
        for (const char* name : edits)
            checked.push_back(Edit(name)->isEnabled());
        // The second click brings the box back to where it began, so the "Ok" that follows stores
        // PopBeforeSmtp as false.
        Click(box);
        for (const char* name : edits)
            unchecked.push_back(Edit(name)->isEnabled());
        labelsEnabled = true;
        // findChildren searches the whole dialog, so a single greyed label anywhere turns the
        // result false. The labels stay enabled even while their fields are not.
        for (QLabel* label : FDialog->findChildren<QLabel*>())
            labelsEnabled = labelsEnabled && label->isEnabled();
    }));
    EXPECT_EQ(atStart, std::vector<bool>(3, false));
    EXPECT_EQ(checked, std::vector<bool>(3, true));
    EXPECT_EQ(unchecked, std::vector<bool>(3, false));
    EXPECT_TRUE(labelsEnabled);
    EXPECT_FALSE(FStorage.PopBeforeSmtp);
    // Disabled fields are still stored with their texts: clearing the box switches the log-in off
    // but loses no account data.
    EXPECT_EQ(FStorage.Pop3Host, "pop.example.org");
    EXPECT_EQ(FStorage.Pop3User, "cron");
    EXPECT_EQ(UnscrambleFromHex(FStorage.Pop3Password), "geheim");
}

TEST_F(SettingsTest, PasswordIsShownMaskedAndStoredOnlyScrambled) {
    // The empty password and the one with umlauts are the edge cases: the first must stay empty on
    // showing it again, the second has more bytes than characters.
    for (const char* password : {"s3cr3t!", "", "Pässwörd mit Leerzeichen", "x"}) {
        SCOPED_TRACE(password);
        // The password field is enabled only while this box is ticked.
        FStorage.PopBeforeSmtp = true;
        QString masked;
        ASSERT_TRUE(Open([&] {
            Retype(Edit("edPop3Password"), QString::fromUtf8(password));
            // displayText gives what is drawn on the screen; text would give the password itself.
            masked = Edit("edPop3Password")->displayText();
        }));
        // The length is counted after decoding: "Pässwörd mit Leerzeichen" has 24 characters but
        // 26 bytes in UTF-8, and 24 asterisks are expected.
        EXPECT_EQ(masked, QString(QString::fromUtf8(password).size(), '*'));
        EXPECT_EQ(FStorage.Pop3Password, ScrambleToHex(password));
        // An empty string is found at position 0 of every string, so the search would fail for the
        // empty password.
        if (*password) {
            EXPECT_EQ(FStorage.Pop3Password.find(password), std::string::npos);
        }

        QString shownAgain;
        // A second dialog is built from the storage alone, which shows that the scrambled form can
        // be read back. It is cancelled, so it changes nothing.
        Open([&] { shownAgain = Edit("edPop3Password")->text(); }, clCancel);
        EXPECT_EQ(shownAgain, QString::fromUtf8(password));
    }
}

TEST_F(SettingsTest, MailLogInAndEncryptionAreShownAndStoredScrambled) {
    FStorage.SmtpEncryption = meTls;
    FStorage.SmtpUser = "cron";
    FStorage.SmtpPassword = ScrambleToHex("alt");
    int shownEncryption = -1;
    // Starts with the value that fails, so the check below depends on the callback having set it.
    bool enabledAtStart = true;
    QString masked;
    ASSERT_TRUE(Open([&] {
        shownEncryption = Ctl<QComboBox>("cbSmtpEncryption")->currentIndex();
        enabledAtStart = Edit("edSmtpUser")->isEnabled() || Edit("edSmtpPassword")->isEnabled();
        // The position in the box stands for the encryption: 2 is shown for meTls, and choosing 1
        // is stored as meStartTls.
        Ctl<QComboBox>("cbSmtpEncryption")->setCurrentIndex(1);
        // Ticking the box comes before typing, because both log-in fields are disabled until then.
        Click(Ctl<QCheckBox>("cbSmtpAuth"));
        Retype(Edit("edSmtpPassword"), "Pässwort");
        masked = Edit("edSmtpPassword")->displayText();
    }));
    EXPECT_EQ(shownEncryption, 2);
    EXPECT_FALSE(enabledAtStart);
    // Eight characters give eight asterisks, although the "ä" takes two bytes in UTF-8.
    EXPECT_EQ(masked, "********");
    EXPECT_EQ(FStorage.SmtpEncryption, meStartTls);
    EXPECT_TRUE(FStorage.SmtpAuth);
    // The user name was not touched, and it is kept through the enabling of its field.
    EXPECT_EQ(FStorage.SmtpUser, "cron");
    EXPECT_EQ(FStorage.SmtpPassword, ScrambleToHex("Pässwort"));
}

// The history's settings sit on the first page under the labels the user knows them by.
TEST_F(SettingsTest, HistorySettingsAreShownAndStored) {
    FStorage.HistoryDays = 30;
    int shownDays = 0;
    bool shownNotify = false;
    QStringList labels;
    ASSERT_TRUE(Open([&] {
        shownDays = Ctl<QSpinBox>("edHistoryDays")->value();
        shownNotify = Ctl<QCheckBox>("cbNotifyOnFailure")->isChecked();
        // Searches only inside the group, so labels elsewhere on the page do not disturb the
        // comparison.
        for (QLabel* label : Find<QWidget>(FDialog.get(), "gbVerlauf")->findChildren<QLabel*>())
            labels << label->text();
        // A check box carries its own text and is no QLabel, so the search above misses it.
        labels << Ctl<QCheckBox>("cbNotifyOnFailure")->text();
        Retype(Ctl<QSpinBox>("edHistoryDays"), "365");
        Click(Ctl<QCheckBox>("cbNotifyOnFailure"));
    }));
    EXPECT_EQ(shownDays, 30);
    // The test never sets this value, so true is the default of a new storage; the one click then
    // turns it off.
    EXPECT_TRUE(shownNotify);
    // Sorted because only the wording matters here, not the order in which the labels were
    // created.
    labels.sort();
    EXPECT_EQ(labels,
              QStringList({"Bei fehlgeschlagenen Aufgaben benachrichtigen", "Tage", "Verlauf aufbewahren:"}));
    EXPECT_EQ(FStorage.HistoryDays, 365);
    EXPECT_FALSE(FStorage.NotifyOnFailure);
}

// The spacing of runs made up reads as one sentence around its box; 0 starts them all at once, and more
// than ten minutes is not offered.
TEST_F(SettingsTest, CatchUpSpacingIsShownAndStored) {
    const struct : TNamedCase {
        const char* Typed;
        int Stored;
    } cases[] = {{"AllAtOnce", "0", 0}, {"TenMinutes", "600", 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int shown = -1, most = -1;
        QStringList labels;
        ASSERT_TRUE(Open([&] {
            shown = Ctl<QSpinBox>("edCatchUpSpacing")->value();
            most = Ctl<QSpinBox>("edCatchUpSpacing")->maximum();
            for (QLabel* label : Find<QWidget>(FDialog.get(), "gbNachholen")->findChildren<QLabel*>())
                labels << label->text();
            Retype(Ctl<QSpinBox>("edCatchUpSpacing"), c.Typed);
        }));
        EXPECT_EQ(shown, 5) << c.Typed;
        EXPECT_EQ(most, 600);
        EXPECT_EQ(labels, QStringList({"Nachholläufe im Abstand von", "Sekunden starten"}));
        EXPECT_EQ(FStorage.CatchUpSpacing, c.Stored);
        FStorage.CatchUpSpacing = 5;
    }
}

// The test mail goes out with what the dialog shows, not yet stored, and its result comes into the
// dialog while the dialog goes on working: in short beside the button, whole in the tool tip and the
// details, however long it is.
TEST_F(SettingsTest, TestMailUsesTheValuesInTheDialogAndShowsItsWholeResult) {
    // The mail sink is shared by the whole test; without it the case "delivered" could not work.
    ASSERT_EQ(SmtpSink().Error(), "");
    TLocalPort refusing(false);
    const struct {
        const char* Name;
        std::string Host;
        const char* Summary;
        const char* WholeStart; // nullptr: nothing more to show
    } cases[] = {
        {"delivered", SmtpSink().Host(), "Die Testmail wurde versendet.", nullptr},
        {"refused", refusing.Host(), "Die Testmail wurde nicht versendet.",
         "Fehler beim Mailversand (SMTP): Keine Verbindung zu 127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only the difference counts, since the sink may already hold messages.
        const int before = SmtpSink().MessageCount();
        QString summary, toolTip, details;
        bool finished = false;
        bool detailsEnabled = false;
        Open(
            [&] {
                // The host exists only in this field. The dialog is cancelled later and
                // FStorage.SmtpHost stays empty, so a mail that arrives must have used the typed
                // value.
                Retype(Edit("edSmtpHost"), QString::fromStdString(c.Host));
                Retype(Edit("edSmtpRecipient"), "admin@example.org");
                Click(Ctl<QPushButton>("btTestMail"));
                // The button is disabled while the mail is on its way, so its return marks the
                // end. qWaitFor keeps the event loop running for up to 20 seconds, which lets the
                // result reach the dialog.
                finished =
                    QTest::qWaitFor([&] { return Ctl<QPushButton>("btTestMail")->isEnabled(); }, 20000);
                summary = Ctl<QLabel>("txTestMail")->text();
                toolTip = Ctl<QLabel>("txTestMail")->toolTip();
                detailsEnabled = Ctl<QPushButton>("btTestMailDetails")->isEnabled();
                // With nothing more to show there is no message to open, and the drive ends here;
                // details stays empty.
                if (!detailsEnabled)
                    return;
                // Queued before the click, so that it runs while the message opened by the click
                // is up. Queued afterwards, it would come too late for a click that returns only
                // once the message has been closed.
                QTimer::singleShot(0, [&] {
                    QWidget* message = nullptr;
                    ASSERT_TRUE(QTest::qWaitFor([&] {
                        message = QApplication::activeModalWidget();
                        // Until the message appears the active modal widget is the settings dialog
                        // itself, so that one is ruled out.
                        return message && message != FDialog.get() && message->isVisible();
                    }));
                    details = Find<QLabel>(message, "txMessage")->text();
                    // The text is read first, because the message may be gone once it is closed.
                    // Closing it also lets the click and the rest of the drive go on.
                    message->close();
                });
                Click(Ctl<QPushButton>("btTestMailDetails"));
            },
            clCancel);
        EXPECT_TRUE(finished);
        EXPECT_EQ(summary, c.Summary);
        EXPECT_EQ(detailsEnabled, c.WholeStart != nullptr);
        if (c.WholeStart) {
            EXPECT_TRUE(toolTip.startsWith(c.WholeStart)) << toolTip.toStdString();
            // Tool tip and details must carry the same full text; the summary beside the button is
            // shorter.
            EXPECT_EQ(details, toolTip);
        }
        // Holds in both cases but tests only the refused one: there WholeStart is set, so
        // TestMailSent has to be false. The delivered case is checked further down.
        EXPECT_FALSE(FDialog->TestMailSent() && c.WholeStart);
        EXPECT_EQ(FStorage.SmtpHost, "");
        const bool delivered = c.Host == SmtpSink().Host();
        // One more message after a delivery, none after a refusal. It asserts because the message
        // itself is read next.
        ASSERT_EQ(SmtpSink().MessageCount(), before + (delivered ? 1 : 0));
        if (delivered) {
            EXPECT_TRUE(FDialog->TestMailSent());
            // Messages are numbered from 1: with none before, the new one is Message(1).
            EXPECT_EQ(SmtpSink().Message(before + 1)["headers"].toObject()["Subject"].toString(),
                      "[velmorCron] Testmail");
        }
    }
}

// The tab key goes through the mail page as it is read: top to bottom, and left to right in a row.
TEST_F(SettingsTest, TabOrderOfTheMailPageFollowsTheScreen) {
    std::vector<QString> order;
    std::vector<QPoint> places;
    Open(
        [&] {
            QWidget* page = Ctl<QWidget>("tsMailversand");
            // The page is brought to the front before positions are measured on it.
            Ctl<QTabWidget>("pcSettings")->setCurrentWidget(page);
            // The focus chain is a ring through the whole window, so the walk ends on leaving the
            // page; the limit of 40 stops it if it would circle within the page.
            for (QWidget* w = Edit("edSmtpHost"); w && page->isAncestorOf(w) && order.size() < 40;
                 w = w->nextInFocusChain()) {
                // Labels and containers sit in the chain too, but the tab key skips them. The
                // policy is asked, not the enabled state, so fields that are greyed for now are
                // checked as well.
                if (w->focusPolicy() & Qt::TabFocus) {
                    order.push_back(w->objectName());
                    // Positions are relative to the page, so controls in different group boxes can
                    // be compared.
                    places.push_back(w->mapTo(page, QPoint(0, 0)));
                }
            }
        },
        clCancel);
    // Guards against a walk that ended early and would leave too little to compare.
    ASSERT_GE(order.size(), 15U);
    EXPECT_EQ(order.front(), "edSmtpHost");
    for (size_t i = 1; i < places.size(); ++i) {
        // Controls in a row may differ in height, so tops less than 8 pixels apart count as one
        // row: 100 and 103 do, 100 and 108 do not. Within a row x has to grow, otherwise y.
        const bool sameRow = std::abs(places[i].y() - places[i - 1].y()) < 8;
        EXPECT_TRUE(sameRow ? places[i].x() > places[i - 1].x() : places[i].y() > places[i - 1].y())
            << order[i - 1].toStdString() << " -> " << order[i].toStdString();
    }
    EXPECT_NE(std::find(order.begin(), order.end(), "edSmtpCaFile"), order.end());
    EXPECT_EQ(order.back(), "btTestMailDetails");
}

TEST_F(SettingsTest, AuthorityFileIsShownPickedAndStored) {
    FStorage.SmtpCaFile = "/etc/alt.pem";
    QString shown;
    // The answer must be waiting before the button is clicked, since no one is there to choose a
    // file in the picker.
    TvmPickerAnswers::Queue(QStringLiteral("/home/anna/firma-ca.pem"));
    ASSERT_TRUE(Open([&] {
        shown = Edit("edSmtpCaFile")->text();
        QTest::mouseClick(Ctl<QPushButton>("btSmtpCaFile"), Qt::LeftButton);
    }));
    EXPECT_EQ(shown, "/etc/alt.pem");
    EXPECT_EQ(FStorage.SmtpCaFile, "/home/anna/firma-ca.pem");
}

// Passwords the Secret Service holds are read aside and shown; "Ok" without a change leaves them there,
// a changed one takes both out for the move that follows.
TEST_F(SettingsTest, PasswordsInTheKeyringAreShownAndKeptUntilChanged) {
    // Has to exist before the first TSecretStore call and stay until the test ends, so that the
    // secrets are stored and read on this bus.
    TPrivateBus bus(true);
    ASSERT_EQ(bus.Error(), "");
    TSecretStore().Store("test-ref", TSecretAccount::Smtp, "SMTP", "smtp-alt");
    TSecretStore().Store("test-ref", TSecretAccount::Pop3, "POP3", "pop-alt");
    // The storage holds just the reference; both password fields in it are empty.
    FStorage.PasswordRef = "test-ref";
    FStorage.SmtpAuth = true;
    FStorage.PopBeforeSmtp = true;
    QString place;
    std::vector<QString> shown;
    ASSERT_TRUE(Open([&] {
        // The field is read-only until the answer of the keyring has arrived. Reading or typing
        // earlier would meet a field without its password.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Edit("edSmtpPassword")->isReadOnly(); }, 20000));
        place = Ctl<QLabel>("txPasswordPlace")->text();
        shown = {Edit("edSmtpPassword")->text(), Edit("edPop3Password")->text()};
    }));
    EXPECT_EQ(place, "Passwörter: im Schlüsselbund (Secret Service), in der Aufgabendatei nur ein Verweis");
    EXPECT_EQ(shown, (std::vector<QString>{"smtp-alt", "pop-alt"}));
    // Nothing was changed, so the reference stays, no password is copied into the storage and the
    // dialog reports no replaced reference.
    EXPECT_EQ(FStorage.PasswordRef, "test-ref");
    EXPECT_EQ(FStorage.SmtpPassword, "");
    EXPECT_EQ(FDialog->ReplacedPasswordRef(), "");

    ASSERT_TRUE(Open([&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Edit("edSmtpPassword")->isReadOnly(); }, 20000));
        // Only the SMTP password is changed, and the POP3 field is left alone.
        Retype(Edit("edSmtpPassword"), "smtp-neu");
    }));
    EXPECT_EQ(FStorage.PasswordRef, "");
    EXPECT_EQ(FStorage.SmtpPassword, ScrambleToHex("smtp-neu"));
    // The untouched password comes along too: one reference covers both, so once it is cleared
    // "pop-alt" would otherwise be missing from the storage.
    EXPECT_EQ(FStorage.Pop3Password, ScrambleToHex("pop-alt"));
    // The storage has dropped the old reference by now; the dialog still names it for whoever has
    // to deal with the entries under it.
    EXPECT_EQ(FDialog->ReplacedPasswordRef(), "test-ref");
}

// Where the passwords are kept is said beside them, also where no keyring answers.
TEST_F(SettingsTest, SaysWhetherTheJobFileOrTheKeyringHoldsThePasswords) {
    const struct {
        const char* Name;
        bool Keyring;
        QString Place;
    } cases[] = {
        {"keyring", true,
         "Passwörter: verschleiert in der Aufgabendatei, beim Speichern in den Schlüsselbund"},
        {"no bus", false, "Passwörter: verschleiert in der Aufgabendatei – keine Sitzung (D-Bus) erreichbar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both are declared outside the branch so that the chosen one lasts until the dialog has
        // closed. They end with the round, so the next case starts without them.
        std::unique_ptr<TPrivateBus> bus;
        std::optional<TNoBus> noBus;
        if (c.Keyring) {
            bus = std::make_unique<TPrivateBus>(true);
            ASSERT_EQ(bus->Error(), "");
        } else {
            noBus.emplace();
        }
        FStorage.SmtpPassword = ScrambleToHex("alt");
        QString place;
        Open(
            [&] {
                // this text stands until the keyring has answered
                const QString asking = "Passwörter: verschleiert in der Aufgabendatei";
                // Both expected texts begin with the asking text, so the whole text is compared; a
                // test for its beginning would never see the change.
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return Ctl<QLabel>("txPasswordPlace")->text() != asking; }, 20000));
                place = Ctl<QLabel>("txPasswordPlace")->text();
            },
            clCancel);
        EXPECT_EQ(place, c.Place);
    }
}

// The keyring's answer, which comes after the dialog has its size, shows whole, also in a larger font.
TEST_F(SettingsTest, WherePasswordsAreKeptShowsWhole) {
    const TLargerFont font;
    TPrivateBus bus(false);
    ASSERT_EQ(bus.Error(), "");
    QString place, toolTip;
    int needed = 0, height = 0;
    bool inside = false;
    Open(
        [&] {
            auto* label = Ctl<QLabel>("txPasswordPlace");
            EXPECT_TRUE(QTest::qWaitFor([&] { return label->text().contains(" – "); }, 20000));
            Ctl<QTabWidget>("pcSettings")->setCurrentIndex(1); // "Mailversand"
            QTest::qWait(0);                                   // the layout follows the new text
            place = label->text();
            toolTip = label->toolTip();
            needed = label->heightForWidth(label->width());
            height = label->height();
            inside = label->parentWidget()->contentsRect().contains(label->geometry());
        },
        clCancel);
    EXPECT_EQ(
        place,
        "Passwörter: verschleiert in der Aufgabendatei – kein Schlüsselbund (Secret Service) antwortet");
    EXPECT_EQ(toolTip, place);
    EXPECT_LE(needed, height);
    EXPECT_TRUE(inside);
}

TEST_F(SettingsTest, LineLimitTextThatIsNoNumberReadsAsZero) {
    // The text is emptied and "Ok" must still close the dialog as confirmed; the missing number is
    // stored as 0.
    ASSERT_TRUE(Open([&] { Retype(Ctl<QSpinBox>("edMaxLogLines"), ""); }));
    EXPECT_EQ(FStorage.MaxLogLines, 0);
}

// Fixture for the last-run dialog. Here the job is handed to Execute rather than to the
// constructor, and the same job serves every Open of a test.
class LastRunTest : public ::testing::Test {
protected:
    bool Open(const std::function<void()>& drive, TClose close = clOk) {
        FDialog = std::make_unique<TwVelmorCronLastRun>(nullptr);
        return RunDialog(
            FDialog.get(), [&] { return FDialog->Execute(FJob); }, drive, close);
    }
    template <class T> T* Ctl(const char* name) { return Find<T>(FDialog.get(), name); }
    void Reset() { QTest::mouseClick(Ctl<QPushButton>("btReset"), Qt::LeftButton); }

    TJobList FJobs;
    // Refers to an entry owned by FJobs. Members are initialised in the order of declaration, so
    // FJobs has to stand above this line.
    TScheduledJob& FJob = *FJobs.Add();
    std::unique_ptr<TwVelmorCronLastRun> FDialog;
};

TEST_F(LastRunTest, ResetStoresZeroOnlyOnOk) {
    const TDateTime stored = EncodeDateTime(2007, 3, 5, 14, 30, 15);
    for (TClose close : {clOk, clCancel, clEscape, clCloseBox}) {
        SCOPED_TRACE(CloseName(close));
        FJob.Frequency = frDaily;
        // Set again in each round, because the round with clOk leaves 0 behind.
        FJob.SetLastRun(stored);
        QDate date;
        QTime time;
        const bool confirmed = Open(
            [&] {
                Reset();
                // Read while the dialog is open: the reset shows in the pickers at once, however
                // the dialog is closed later.
                date = Ctl<QDateEdit>("edDate")->date();
                time = Ctl<QTimeEdit>("edTime")->time();
            },
            close);
        // A TDateTime of 0 is midnight on 30 December 1899, so this is how "never run" looks in
        // the two pickers.
        EXPECT_EQ(date, QDate(1899, 12, 30));
        EXPECT_EQ(time, QTime(0, 0));
        EXPECT_EQ(confirmed, close == clOk);
        EXPECT_EQ(FJob.LastRun(), confirmed ? 0.0 : stored);
    }
}

TEST_F(LastRunTest, CombinesTheDateOfOnePickerWithTheTimeOfTheOther) {
    const struct {
        const char* Name;
        TDateTime Stored;
        QDate Date; // invalid: left alone
        // A default QTime is invalid as well and leaves its picker alone; midnight would be valid
        // and would be set.
        QTime Time;
        // The whole part counts days from 30 December 1899 and the fraction is the time of day, so
        // noon on day 0 is 0.5. Before that day the fraction still counts forward in time but
        // carries the minus sign: 29 December is -1, and 6 o'clock adds a quarter, which gives
        // -1.25 and not -0.75.
        TDateTime Expected;
    } cases[] = {
        {"nur Uhrzeit",
         EncodeDateTime(2007, 3, 5, 14, 30, 15),
         {},
         QTime(6, 5, 4),
         EncodeDateTime(2007, 3, 5, 6, 5, 4)},
        {"nur Datum",
         EncodeDateTime(2007, 3, 5, 14, 30, 15),
         QDate(2024, 2, 29),
         {},
         EncodeDateTime(2024, 2, 29, 14, 30, 15)},
        {"unverändert",
         EncodeDateTime(2007, 3, 5, 14, 30, 15),
         {},
         {},
         EncodeDateTime(2007, 3, 5, 14, 30, 15)},
        {"nie gelaufen, Uhrzeit gesetzt", 0, {}, QTime(12, 0), 0.5},
        {"vor 1899", 0, QDate(1899, 12, 29), QTime(6, 0), -1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FJob.SetLastRun(c.Stored);
        QDate shownDate;
        QTime shownTime;
        ASSERT_TRUE(Open([&] {
            // Both pickers are read before anything is set, so these are the values the dialog
            // derived from the stored time.
            shownDate = Ctl<QDateEdit>("edDate")->date();
            shownTime = Ctl<QTimeEdit>("edTime")->time();
            if (c.Date.isValid())
                Ctl<QDateEdit>("edDate")->setDate(c.Date);
            if (c.Time.isValid())
                Ctl<QTimeEdit>("edTime")->setTime(c.Time);
        }));
        const TDateTimeParts parts = DecodeDateTime(c.Stored);
        EXPECT_EQ(shownDate, QDate(parts.Date.Year, parts.Date.Month, parts.Date.Day));
        EXPECT_EQ(shownTime, QTime(parts.Time.Hour, parts.Time.Minute, parts.Time.Second));
        // Compared exactly: the case without a change also shows that splitting the value into
        // date and time and joining it again does not shift it.
        EXPECT_EQ(FJob.LastRun(), c.Expected);
    }
}

TEST_F(LastRunTest, WritesThroughTheLastRunRule) {
    const struct : TNamedCase {
        TScheduleFrequency Frequency;
        bool Reset;
        bool Suspended;
    } cases[] = {{"OnceWithDateSuspends", frOnce, false, true},
                 {"OnceResetStaysActive", frOnce, true, false},
                 {"Daily", frDaily, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FJob.Frequency = c.Frequency;
        FJob.FSuspended = false;
        FJob.SetLastRun(0);
        ASSERT_TRUE(Open([&] {
            Ctl<QDateEdit>("edDate")->setDate(QDate(2007, 3, 5));
            if (c.Reset)
                Reset();
        }));
        EXPECT_EQ(FJob.FSuspended, c.Suspended);
    }
}

} // namespace
