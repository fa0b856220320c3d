// The program-wide language and the translation tables of the library's dialogs. The current language
// is always "Deutsch"; the English texts stay in the tables.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vmc {

class TvmTranslator;

// The register of living translation components. It does not own them.
class TvmTranslatorList {
public:
    static TvmTranslatorList& Instance();

    // "Deutsch" for 0, "English" for 1, an empty text for any other index.
    static QString GetLanguageName(int index);
    // Index of the language named so, -1 when there is none.
    static int LanguageIndexOf(const QString& name);

    uint8_t LanguageIndex() const { return FLanguage; }
    QString GetCurrentLanguage() const { return GetLanguageName(FLanguage); }

    void Add(TvmTranslator* translator);
    void Remove(TvmTranslator* translator);
    bool Contains(const TvmTranslator* translator) const;
    qsizetype Count() const { return static_cast<qsizetype>(FItems.size()); }

private:
    TvmTranslatorList() = default;

    std::vector<TvmTranslator*> FItems;
    uint8_t FLanguage = 0;
};

// The translation component of a form: named texts and translated properties of the form's controls,
// each in both languages.
class TvmTranslator : public QObject {
    Q_OBJECT
public:
    static constexpr int LanguageCount = 2;
    using TTexts = std::array<QString, LanguageCount>; // by language index

    // Registers itself; the form is its parent, so the component leaves the register with the form.
    explicit TvmTranslator(QObject* form);
    ~TvmTranslator() override;

    void AddText(const QString& key, const TTexts& texts);
    void AddProperty(QObject* target, const char* property, const TTexts& texts);

    QString Language() const { return TvmTranslatorList::GetLanguageName(FLanguage); }
    // Shows every translated property in the named language; throws std::invalid_argument for a name
    // that is not one of the languages.
    void SetLanguage(const QString& name);
    // The named text in the current language; an unknown key gives an empty text.
    QString Text(const QString& key) const;

    // Called once the form has created its controls: shows the program's current language. A failure
    // leaves the texts the form was built with.
    void Loaded();

private:
    struct TProperty {
        QPointer<QObject> Target;
        QByteArray Name;
        TTexts Texts;
    };

    int FLanguage = 0;
    std::map<QString, TTexts> FTexts;
    std::vector<TProperty> FProperties;
};

} // namespace vmc
