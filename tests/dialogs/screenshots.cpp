// Pictures of every dialog and of every page of the job editor for the documentation, saved into the
// build folder. A picture, not a check: what the dialogs must do is tested in test_dialogs.
#include "dialog_pages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

namespace vmc::test {
namespace {

TEST(Screenshots, OfEveryDialogAndPage) {
    ASSERT_TRUE(QDir().mkpath(VMC_SCREENSHOT_DIR));
    ForEachDialogPage([](TvmDialog* dialog, const QString& name) {
        const QString path = QString(VMC_SCREENSHOT_DIR) + '/' + name + ".png";
        EXPECT_TRUE(dialog->grab().save(path)) << path.toStdString();
    });
}

} // namespace
} // namespace vmc::test
