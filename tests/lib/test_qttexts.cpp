// Qt's own texts come in German like the program's.
#include "vl_qttexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

using namespace vmc;

TEST(QtTexts, StandardTextsAreGerman) {
    // An empty string means the German texts were loaded. ASSERT ends the test otherwise, as the
    // comparisons below would then only fail as a consequence.
    ASSERT_EQ(UseGermanQtTexts(*QCoreApplication::instance()), QString());
    EXPECT_EQ(QLocale().language(), QLocale::German);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Abbrechen");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), "Öffnen");
    QLineEdit edit;
    // The caller owns the returned menu, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text().section(u'\t', 0, 0); // without the shortcut
    // The ampersand marks the mnemonic and belongs to the action's text, so the expected string
    // has to carry it.
    EXPECT_TRUE(texts.contains("&Rückgängig")) << texts.join(", ").toStdString();
    EXPECT_TRUE(texts.contains("Alles auswählen")) << texts.join(", ").toStdString();
}
