// Drives the program's dialogs from tests: finds controls by object name, types into them, and opens a
// dialog with an action that runs once it is on screen and then closes it in one of the four ways.
#pragma once

#include "vl_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vmc::test {

enum TClose { clOk, clCancel, clEscape, clCloseBox };

inline const char* CloseName(TClose close) {
    static const char* const Names[] = {"Ok", "Abbrechen", "Esc", "Schließfeld"};
    return Names[close];
}

// A missing control is a fault of the dialog under test that no test can go on from.
template <class T> T* Find(QWidget* dialog, const char* name) {
    T* control = dialog->findChild<T*>(QLatin1String(name));
    if (!control)
        qFatal("The dialog has no control %s of the expected kind", name);
    return control;
}

inline void CloseDialog(TvmDialog* dialog, TClose close) {
    switch (close) {
    case clOk:
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        break;
    case clCancel:
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        break;
    case clEscape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case clCloseBox:
        dialog->close();
        break;
    }
}

// Runs open (which shows the dialog modally); once the dialog is on screen, drive works its controls and
// the dialog is closed as given. Returns open's result.
template <class Open>
bool RunDialog(TvmDialog* dialog, Open open, const std::function<void()>& drive, TClose close) {
    bool driven = false;
    QTimer::singleShot(0, dialog, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
        drive();
        driven = true;
        CloseDialog(dialog, close);
    });
    const bool result = open();
    EXPECT_TRUE(driven);
    return result;
}

// Reads the text of the next message shown over the dialog that under gives, and closes it. The message runs
// an event loop of its own, so it is looked for from a timer rather than waited for.
class TMessageReader {
public:
    explicit TMessageReader(std::function<const QWidget*()> under) {
        QObject::connect(&FPoll, &QTimer::timeout, [this, under = std::move(under)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == under() || !modal->isVisible())
                return;
            FText = Find<QLabel>(modal, "txMessage")->text();
            modal->close();
            FPoll.stop();
        });
        FPoll.start(20);
    }
    // Waits until a message was read; its text then.
    const QString& Text() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !FText.isEmpty(); }, 5000));
        return FText;
    }

private:
    QTimer FPoll;
    QString FText;
};

// A click on a check box or radio button, by keyboard so that it also reaches a control on a page
// that is not shown; a disabled control ignores it, as it ignores the user.
inline void Click(QAbstractButton* button) {
    QTest::keyClick(button, Qt::Key_Space);
}

// Types the text key by key; unlike QTest::keyClicks it also types letters outside ASCII.
inline void Type(QWidget* control, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Replaces the text of an edit or spin box by typing.
template <class TEdit> void Retype(TEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    Type(edit, text);
}

} // namespace vmc::test
