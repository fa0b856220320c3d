// Every message the program shows fits its text: the dialog was laid out for a small Windows font, and
// Linux fonts and long job titles need more room.
#include "test_mainwindow_fixture.h"

#include "vmc_application.h"
#include "vmc_jobfile.h"
#include "vmc_joblist.h"
#include "vmc_paths.h"

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>

#include <fstream>
#include <functional>

namespace vmc::test {
namespace {

// A label shows its whole text when the lines its words wrap into fit its height, no word is wider than
// the label, and the label lies inside its parent and the window.
void ExpectWholeText(QDialog& dialog, QLabel* label) {
    SCOPED_TRACE(label->objectName().toStdString());
    const QFontMetrics metrics = label->fontMetrics();
    if (label->wordWrap()) {
        // Asks how tall the text gets when wrapped at the present width: a label two lines high
        // fails as soon as its words need three.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
    } else {
        EXPECT_LE(label->sizeHint().width(), label->width());
    }
    // Wrapping breaks between words, so one that is too wide is cut at the side although the
    // height fits.
    for (const QString& word : label->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        EXPECT_LE(metrics.horizontalAdvance(word), label->width()) << word.toStdString();
    // The geometry is in the parent's coordinates, so the parent check can use it directly; for
    // the dialog the position has to be mapped first, as the label may sit in a nested widget.
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
    EXPECT_TRUE(dialog.rect().contains(QRect(label->mapTo(&dialog, QPoint()), label->size())));
}

void ExpectNothingCut(QDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // Asks whether the label would show along with the dialog, which leaves out parts hidden
        // for this message.
        if (label->isVisibleTo(&dialog) && !label->text().isEmpty())
            ExpectWholeText(dialog, label);
    }
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        if (box->isVisibleTo(&dialog)) {
            EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
        }
    }
}

void WriteJobFileReadInPart(const std::string& path) {
    std::string text = ReadFile(path);
    text.resize(text.find("Zweite") + 3);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct TMessageCase {
    const char* Name;
    // Takes all steps up to the message, as it may come up in Open, in Close or on an action.
    std::function<void()> Show;
};

TEST_F(MainWindowTest, EveryMessageShowsItsWholeText) {
    const std::string longTitle =
        "Sicherung aller Projektordner auf den Netzwerkspeicher im Keller, jeden Abend "
        "nach Dienstschluss und am Wochenende";
    const TMessageCase cases[] = {
        {"delete question with a long title",
         [&] {
             WriteJobFile({{longTitle}});
             Open();
             Window().JobList().SelectJob(0);
             Actions().acJobDelete->trigger();
         }},
        {"tray notice",
         [&] {
             WriteJobFile({});
             Open();
             Window().close();
         }},
        {"exit question",
         [&] {
             WriteJobFile({});
             // Without "/A" the program would end without asking.
             Open({"/A"});
             Actions().acFileExit->trigger();
         }},
        {"job file read in part",
         [&] {
             WriteJobFile({{"Erste"}, {"Zweite"}});
             WriteJobFileReadInPart(JobFilePath());
             Open();
         }},
        {"unhandled error",
         [&] {
             WriteJobFile({});
             Open();
             // The path has no spaces, so the word check measures it in one piece.
             ShowUnhandledError("Die Datei /home/benutzer/.local/share/velmor/velmorCron.xml konnte nicht "
                                "geschrieben werden: Keine Berechtigung");
         }},
        {"job file not written at the end",
         [&] {
             WriteJobFile({});
             Open();
             // This case closes the window itself, so the Close in the loop is a second one and
             // must cope with that.
             Window().Storage().SetFileName(Path("ein/ordner/der/nicht/existiert/velmorCron.xml"));
             Close();
         }},
    };
    for (const TMessageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set up before Show, because the dialog is measured while it is open. Only the layout
        // counts here, so each message is simply rejected.
        const TNextDialog message([](QDialog& dialog) {
            ExpectNothingCut(dialog);
            dialog.reject();
        });
        c.Show();
        // The checks run inside the handler, so a message that never came would otherwise pass
        // unnoticed.
        EXPECT_TRUE(message.Seen());
        Close();
    }
}

} // namespace
} // namespace vmc::test
