/*
 * Checks the common dialog frame: which buttons it creates, how it answers Esc and clicks, and how
 * its header and button strip are laid out. The modal tests queue their action with OnNextModal
 * before calling exec(), because exec() blocks until the dialog closes and the action runs from
 * its event loop. The layout test shows the dialog without exec() and reads the child widgets
 * directly.
 */
#include "case_name.h"
#include "modal_helper.h"
#include "vl_dialog.h"

#include <QLabel>
#include <QPushButton>

using namespace vmc;

namespace {

struct TFrameCase : test::TNamedCase {
    TvmDialog::TButtons Buttons;
    bool HasOk;
    bool HasCancel;
    int EscResult; // -1: Esc leaves the dialog open
};

class FrameButtons : public ::testing::TestWithParam<TFrameCase> {};

TEST_P(FrameButtons, CreatesTheButtonsAndAnswersEsc) {
    const TFrameCase& c = GetParam();
    TvmDialog dialog(nullptr, "Überschrift", c.Buttons);
    EXPECT_EQ(dialog.OkButton() != nullptr, c.HasOk);
    EXPECT_EQ(dialog.CancelButton() != nullptr, c.HasCancel);
    // Both sides are null when the button is absent, so these checks hold for every button set.
    EXPECT_EQ(dialog.findChild<QPushButton*>("btOk"), dialog.OkButton());
    EXPECT_EQ(dialog.findChild<QPushButton*>("btCancel"), dialog.CancelButton());
    if (c.HasOk) {
        EXPECT_EQ(dialog.OkButton()->text(), "Ok");
        EXPECT_TRUE(dialog.OkButton()->isDefault());
    }
    if (c.HasCancel) {
        EXPECT_EQ(dialog.CancelButton()->text(), "Abbrechen");
    }

    bool stillOpen = false;
    test::OnNextModal([&](QWidget* modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
        stillOpen = modal->isVisible();
        // Without this, a dialog that Esc left open would keep exec() from returning.
        modal->close();
    });
    const int result = dialog.exec();
    EXPECT_EQ(stillOpen, c.EscResult < 0);
    if (c.EscResult >= 0) {
        EXPECT_EQ(result, c.EscResult);
    }
}

// With Ok alone, Esc counts as accepting; with Cancel or no buttons at all it rejects.
INSTANTIATE_TEST_SUITE_P(
    All, FrameButtons,
    ::testing::Values(TFrameCase{"OkCancel", TvmDialog::dbOkCancel, true, true, QDialog::Rejected},
                      TFrameCase{"OkOnly", TvmDialog::dbOk, true, false, QDialog::Accepted},
                      TFrameCase{"NoButtons", TvmDialog::dbNone, false, false, QDialog::Rejected}),
    test::TCaseName());

TEST(Frame, OkAcceptsAndCancelRejects) {
    for (const bool ok : {true, false}) {
        TvmDialog dialog(nullptr);
        test::OnNextModal([&](QWidget*) {
            QTest::mouseClick(ok ? dialog.OkButton() : dialog.CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), ok ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST(Frame, HeaderAndButtonStripHaveTheirHeights) {
    TvmDialog dialog(nullptr, "Erste Zeile");
    dialog.resize(400, 300);
    // Qt layouts size the child widgets when the window is shown, so the heights are read only
    // after this.
    dialog.show();
    auto* headline = dialog.findChild<QLabel*>("txHeadline");
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->text(), "Erste Zeile");
    EXPECT_TRUE(headline->font().bold());
    EXPECT_TRUE(headline->wordWrap());
    dialog.SetHeadline("Zweite Zeile");
    EXPECT_EQ(dialog.Headline(), "Zweite Zeile");
    EXPECT_EQ(dialog.findChild<QWidget*>("pnTop")->height(), TvmDialog::HeaderHeight);
    EXPECT_EQ(dialog.ButtonStrip()->height(), TvmDialog::ButtonStripHeight);
    EXPECT_GT(dialog.ContentArea()->height(), 0);
    test::SaveScreenshot(&dialog, "TvmDialog");
}

} // namespace
