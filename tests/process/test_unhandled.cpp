// An error that no caller catches reaches the event loop: it is shown in the message dialog and the
// program goes on.
#include "vmc_application.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// Closes the next modal dialog and hands back the texts of its labels.
QStringList CloseNextModal() {
    QStringList texts;
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000))
        return texts;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        for (const QLabel* label : modal->findChildren<QLabel*>())
            texts << label->text();
        modal->close();
    }
    return texts;
}

TEST(UnhandledError, IsShownAndTheProgramGoesOn) {
    QStringList shown;
    QTimer::singleShot(0, [] { throw std::runtime_error("Die Datei ist weg."); });
    QTimer::singleShot(50, [&] { shown = CloseNextModal(); });
    bool after = false;
    QTimer::singleShot(200, [&] { after = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return after; }, 10000));
    EXPECT_TRUE(shown.contains("Die Datei ist weg.")) << shown.join('|').toStdString();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    vmc::TvmApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
