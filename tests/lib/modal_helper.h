// Drives modal dialogs from tests: the action runs once the next modal dialog is on screen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

QT_BEGIN_NAMESPACE
// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vmc::test {

inline void OnNextModal(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, [action] {
        QWidget* modal = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                modal = QApplication::activeModalWidget();
                return modal != nullptr && modal->isVisible();
            },
            5000);
        if (!shown) {
            ADD_FAILURE() << "no modal dialog appeared";
            return;
        }
        action(modal);
    });
}

// Saves a picture of the widget into the build folder so a person can look at the dialogs.
inline void SaveScreenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(VMC_SCREENSHOT_DIR);
    EXPECT_TRUE(widget->grab().save(QString(VMC_SCREENSHOT_DIR) + '/' + name + ".png")) << name.toStdString();
}

} // namespace vmc::test
