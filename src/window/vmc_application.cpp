#include "vmc_application.h"

#include "vl_message.h"

#include <exception>

namespace vmc {

TvmApplication::TvmApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TvmApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowUnhandledError(QString::fromStdString(e.what()));
    } catch (...) {
        ShowUnhandledError(QStringLiteral("Unbekannter Fehler."));
    }
    return false;
}

void ShowUnhandledError(const QString& message) {
    VmMessageDlg({}, message, vkError, {vbOk});
}

} // namespace vmc
