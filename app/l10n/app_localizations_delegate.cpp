/*
 * Puts LocalizationProvider's support check and lookupAppLocalizations behind a delegate, with one
 * function-local static instance created on first use.
 */
#include "l10n/app_localizations_delegate.h"

#include "l10n/localization_provider.h"

const AppLocalizationsDelegate &AppLocalizationsDelegate::instance()
{
    static const AppLocalizationsDelegate delegate;
    return delegate;
}

bool AppLocalizationsDelegate::isSupported(const AppLocale &locale) const
{
    return LocalizationProvider::isSupported(locale);
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const AppLocale &locale) const
{
    return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate &) const
{
    return false;
}
