#pragma once

#include <QLocale>
#include <QString>

// A UI language as the application chooses it: a language code with an optional script and
// country. Unlike QLocale it can say "en" without a country, which is what the supported
// locales are ("en_US" is a different locale that only shares the language).
class AppLocale
{
public:
    AppLocale() = default;
    explicit AppLocale(QString languageCode, QString countryCode = QString(),
                       QString scriptCode = QString());

    // "en", "en_US", "en-US", "sr_Latn_RS": language, then an optional four-letter script and an
    // optional country. Empty for an empty name.
    static AppLocale fromName(const QString &name);

    // The language and country of a system locale (QLocale always has a country).
    static AppLocale fromQLocale(const QLocale &locale);

    const QString &languageCode() const { return _languageCode; }
    const QString &countryCode() const { return _countryCode; }
    const QString &scriptCode() const { return _scriptCode; }

    // The language code with deprecated codes replaced by their current ones ("iw" -> "he").
    QString canonicalLanguageCode() const;

    // "en", "en_US", "sr_Latn_RS".
    QString name() const;

    // For Qt's own formatting of this language.
    QLocale toQLocale() const;

    friend bool operator==(const AppLocale &, const AppLocale &) = default;

private:
    QString _languageCode;
    QString _countryCode;
    QString _scriptCode;
};
