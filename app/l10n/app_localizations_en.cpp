/*
 * English messages: text returns the key itself, and plural uses the one form only for exactly 1,
 * so 0 and 2 give the other form.
 */
#include "l10n/app_localizations_en.h"

AppLocalizationsEn::AppLocalizationsEn()
    : AppLocalizations(QStringLiteral("en"))
{
}

QString AppLocalizationsEn::text(const char *english) const
{
    return QString::fromUtf8(english);
}

QString AppLocalizationsEn::plural(const char *one, const char *other, int n) const
{
    return QString::fromUtf8(n == 1 ? one : other);
}
