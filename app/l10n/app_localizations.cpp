#include "l10n/app_localizations.h"

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_hr.h"
#include "l10n/localization_scope.h"
#include "models/app_exception.h"

#include <QCoreApplication>
#include <QWidget>

AppLocalizations::AppLocalizations(QString localeName)
    : _localeName(std::move(localeName))
{
}

QString AppLocalizations::errorValidatingPass(const QString &error) const
{
    return text("Error validating pass: ") + error;
}

QString AppLocalizations::failedToRenewPass(const QString &error) const
{
    return text("Failed to renew pass: ") + error;
}

const AppLocalizations *AppLocalizations::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *scope =
                w->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope->localizations();
    }
    return nullptr;
}

QString AppLocalizations::textIn(const QWidget *context, const char *english)
{
    const AppLocalizations *l10n = context ? of(context) : nullptr;
    return l10n ? l10n->text(english) : QString::fromUtf8(english);
}

QString AppLocalizations::tr(const char *english)
{
    return QCoreApplication::translate(context, english);
}

QString AppLocalizations::textAt(const QWidget *widget, const char *english)
{
    if (const AppLocalizations *l10n = widget ? of(widget) : nullptr)
        return l10n->text(english);
    return tr(english);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale &locale)
{
    const QString language = locale.canonicalLanguageCode();
    if (language == QLatin1String("en"))
        return std::make_unique<AppLocalizationsEn>();
    if (language == QLatin1String("hr"))
        return std::make_unique<AppLocalizationsHr>();
    throw AppException(QStringLiteral("AppLocalizations failed to load unsupported locale \"%1\"")
                           .arg(locale.name()));
}
