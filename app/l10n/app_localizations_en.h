#pragma once

#include "l10n/app_localizations.h"

// English: the source language, so every text is the one written in the code.
class AppLocalizationsEn : public AppLocalizations
{
public:
    AppLocalizationsEn();

    QString text(const char *english) const override;
    QString plural(const char *one, const char *other, int n) const override;
};
