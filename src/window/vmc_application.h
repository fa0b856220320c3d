// The application object: an error that reaches the event loop is shown in the message dialog and the
// program goes on, instead of ending it.
#pragma once

#include <QApplication>

namespace vmc {

class TvmApplication : public QApplication {
    Q_OBJECT
public:
    TvmApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error that no caller caught.
void ShowUnhandledError(const QString& message);

} // namespace vmc
