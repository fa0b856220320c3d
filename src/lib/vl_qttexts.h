// Qt's own texts (the file dialogs, the context menu of every edit field, calendar names) in German,
// like the rest of the program, whatever language the desktop is set to.
#pragma once

#include <QString>

class QCoreApplication;

namespace vmc {

// Loads Qt's German translations and makes German the default locale. Without the translation files
// Qt's texts stay English; the result then says why.
QString UseGermanQtTexts(QCoreApplication& app);

} // namespace vmc
