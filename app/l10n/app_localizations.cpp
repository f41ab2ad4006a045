/*
 * Implements the shared parts of AppLocalizations. These are the two messages that take a
 * parameter, the static lookups that all read LocalizationProvider's active messages object, and
 * the factory that picks the English or Croatian subclass.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_hr.h"
#include "l10n/localization_provider.h"
#include "models/app_exception.h"

#include <QCoreApplication>
#include <QWidget>

AppLocalizations::AppLocalizations(QString localeName)
    : _localeName(std::move(localeName))
{
}

QString AppLocalizations::errorValidatingPass(const QString &error) const
{
    // QT_TRANSLATE_NOOP only marks the literal for lupdate and returns it unchanged. text()
    // translates it at run time, and the error is appended untranslated.
    return text(QT_TRANSLATE_NOOP("Kivora", "Error validating pass: ")) + error;
}

QString AppLocalizations::failedToRenewPass(const QString &error) const
{
    return text(QT_TRANSLATE_NOOP("Kivora", "Failed to renew pass: ")) + error;
}

const AppLocalizations *AppLocalizations::of(const QWidget *)
{
    // The widget is ignored, so every caller gets the same process-wide object.
    return LocalizationProvider::activeMessages();
}

QString AppLocalizations::tr(const char *english)
{
    // Before any language is applied there is no messages object, so the English literal is
    // returned as written.
    if (const AppLocalizations *messages = LocalizationProvider::activeMessages())
        return messages->text(english);
    return QString::fromUtf8(english);
}

QString AppLocalizations::textIn(const QWidget *context, const char *english)
{
    // A null context gives English even while Croatian is applied.
    return context ? tr(english) : QString::fromUtf8(english);
}

QString AppLocalizations::textAt(const QWidget *, const char *english)
{
    return tr(english);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale &locale)
{
    // Only the language decides. "en_US" loads English, "iw" is first mapped to "he" and then
    // throws, and "in" is mapped to "id" and throws too.
    const QString language = locale.canonicalLanguageCode();
    if (language == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (language == QLatin1String("hr"))
        return std::make_unique<AppLocalizationsHr>();
    throw AppException(QStringLiteral("AppLocalizations failed to load unsupported locale \"%1\"")
                           .arg(locale.name()));
}
