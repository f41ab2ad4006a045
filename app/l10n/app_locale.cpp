/*
 * Parses and prints the names of AppLocale. fromName splits a name into language, script and
 * country, and name() joins them back as language_script_country. fromQLocale and toQLocale go
 * through that same text form.
 */
#include "l10n/app_locale.h"

#include <QHash>
#include <QStringList>

AppLocale::AppLocale(QString languageCode, QString countryCode, QString scriptCode)
    : _languageCode(std::move(languageCode))
    , _countryCode(std::move(countryCode))
    , _scriptCode(std::move(scriptCode))
{
}

AppLocale AppLocale::fromName(const QString &name)
{
    // The copy is needed because replace() changes the string in place. With "-" turned into "_",
    // "sr-Latn-RS" splits like "sr_Latn_RS", and skipping empty parts makes "en__US" equal to
    // "en_US".
    const QStringList parts = QString(name).replace(QLatin1Char('-'), QLatin1Char('_'))
                                  .split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    QString script;
    QString country;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // A four-letter part counts as a script only before any script or country is set. Only the
        // first other part becomes the country. So "sr_Latn_RS" gives script Latn and country RS,
        // while in "en_US_POSIX" and "en_US_Latn" the last part is dropped.
        if (parts[i].size() == 4 && script.isEmpty() && country.isEmpty())
            script = parts[i];
        else if (country.isEmpty())
            country = parts[i];
    }
    return AppLocale(parts.first(), country, script);
}

AppLocale AppLocale::fromQLocale(const QLocale &locale)
{
    return fromName(locale.name());
}

QString AppLocale::canonicalLanguageCode() const
{
    // Language subtags that the IANA registry deprecates in favour of a preferred value.
    static const QHash<QString, QString> replaced{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    // Codes not in the table come back unchanged.
    return replaced.value(_languageCode, _languageCode);
}

QString AppLocale::name() const
{
    // The script always comes before the country here, while the constructor takes the country
    // first.
    QString result = _languageCode;
    if (!_scriptCode.isEmpty())
        result += QLatin1Char('_') + _scriptCode;
    if (!_countryCode.isEmpty())
        result += QLatin1Char('_') + _countryCode;
    return result;
}

QLocale AppLocale::toQLocale() const
{
    return QLocale(name());
}
