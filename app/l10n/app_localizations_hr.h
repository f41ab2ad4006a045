#pragma once

#include "l10n/app_localizations.h"

#include <QTranslator>

// Croatian: texts from the embedded catalogue, read by this object's own translator, so the
// object gives Croatian whether or not the catalogue is installed application-wide.
class AppLocalizationsHr : public AppLocalizations
{
public:
    AppLocalizationsHr();

    QString text(const char *english) const override;
    QString plural(const char *one, const char *other, int n) const override;

    // Where the compiled catalogue is embedded.
    static QString catalogPath();

private:
    QTranslator _catalog;
};
