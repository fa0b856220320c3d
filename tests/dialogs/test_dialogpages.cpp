// What holds for every dialog and every page alike.
#include "dialog_pages.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace vmc::test {
namespace {

// A wrapped text that needs more height at its width than its place has is cut off at the bottom.
TEST(DialogPages, NoWrappedTextIsCutOff) {
    ForEachDialogPage([](TvmDialog* dialog, const QString& name) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap())
                continue;
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << name.toStdString() << ": " << label->text().toStdString();
        }
    });
}

// A text on one line that needs more width than its place has is cut off at the end.
TEST(DialogPages, NoLineOfTextIsCutOff) {
    ForEachDialogPage([](TvmDialog* dialog, const QString& name) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() ||
                !label->pixmap().isNull())
                continue;
            EXPECT_LE(label->sizeHint().width(), label->width())
                << name.toStdString() << ": " << label->text().toStdString();
        }
    });
}

} // namespace
} // namespace vmc::test
