#pragma once

#include "l10n/app_localizations.h"

// How the root window obtains the messages object of a locale. Stateless; use instance().
class AppLocalizationsDelegate
{
public:
    static const AppLocalizationsDelegate &instance();

    // Language "en" or "hr", whatever the country.
    bool isSupported(const AppLocale &locale) const;

    // lookupAppLocalizations, at once. Throws AppException for an unsupported language.
    std::unique_ptr<AppLocalizations> load(const AppLocale &locale) const;

    // The messages never change for a locale, so a new delegate never needs a reload.
    bool shouldReload(const AppLocalizationsDelegate &old) const;
};
