/*
 * Sets the default locale to German, then loads and installs the qtbase catalogue; an empty result
 * means success.
 */
#include "vl_qttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vmc {

QString UseGermanQtTexts(QCoreApplication& app) {
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The application is the parent because installTranslator does not take ownership, and the
    // translator must outlive this call.
    auto* translator = new QTranslator(&app);
    if (!translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return "Die deutschen Texte von Qt wurden in „" + folder + "“ nicht gefunden.";
    }
    app.installTranslator(translator);
    return {};
}

} // namespace vmc
