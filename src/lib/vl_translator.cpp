/*
 * Keeps each form's texts in both languages and writes the chosen one into the controls through
 * Qt's property system. Translators enter themselves in one program-wide list on construction and
 * leave it on destruction, so its raw pointers stay valid. A form fills its tables with AddText
 * and AddProperty, then calls Loaded, which applies the list's current language.
 */
#include "vl_translator.h"

#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace vmc {

TvmTranslatorList& TvmTranslatorList::Instance() {
    static TvmTranslatorList list;
    return list;
}

QString TvmTranslatorList::GetLanguageName(int index) {
    switch (index) {
    case 0:
        return QStringLiteral("Deutsch");
    case 1:
        return QStringLiteral("English");
    default:
        return {};
    }
}

int TvmTranslatorList::LanguageIndexOf(const QString& name) {
    // Only valid indices are compared, so an empty name gives -1 and never matches the empty text
    // that GetLanguageName returns for other indices.
    for (int index = 0; index < TvmTranslator::LanguageCount; ++index)
        if (GetLanguageName(index) == name)
            return index;
    return -1;
}

void TvmTranslatorList::Add(TvmTranslator* translator) {
    FItems.push_back(translator);
}

void TvmTranslatorList::Remove(TvmTranslator* translator) {
    std::erase(FItems, translator);
}

bool TvmTranslatorList::Contains(const TvmTranslator* translator) const {
    return std::find(FItems.begin(), FItems.end(), translator) != FItems.end();
}

TvmTranslator::TvmTranslator(QObject* form) : QObject(form) {
    setObjectName("Translator");
    TvmTranslatorList::Instance().Add(this);
}

TvmTranslator::~TvmTranslator() {
    TvmTranslatorList::Instance().Remove(this);
}

void TvmTranslator::AddText(const QString& key, const TTexts& texts) {
    FTexts[key] = texts;
}

void TvmTranslator::AddProperty(QObject* target, const char* property, const TTexts& texts) {
    FProperties.push_back({target, property, texts});
    // The control gets its text at once, so it is labelled even if Loaded is never called.
    target->setProperty(property, texts[FLanguage]);
}

void TvmTranslator::SetLanguage(const QString& name) {
    const int index = TvmTranslatorList::LanguageIndexOf(name);
    // The check precedes every change: an unknown name leaves both the language and the controls
    // as they were.
    if (index < 0)
        throw std::invalid_argument("unknown language: " + name.toStdString());
    FLanguage = index;
    for (const TProperty& property : FProperties)
        if (property.Target)
            property.Target->setProperty(property.Name.constData(), property.Texts[FLanguage]);
}

QString TvmTranslator::Text(const QString& key) const {
    const auto found = FTexts.find(key);
    return found == FTexts.end() ? QString() : found->second[FLanguage];
}

void TvmTranslator::Loaded() {
    try {
        SetLanguage(TvmTranslatorList::Instance().GetCurrentLanguage());
    } catch (const std::exception&) {
        // The form keeps the texts it was built with.
    }
}

} // namespace vmc
