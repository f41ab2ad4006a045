#include "l10n/localization_provider.h"

#include "l10n/app_localizations_hr.h"

#include <QCoreApplication>
#include <QDebug>

LocalizationProvider::LocalizationProvider(QObject *parent)
    : toolkit::ChangeNotifier(parent)
    , _locale(QStringLiteral("en"))
{
}

QList<AppLocale> LocalizationProvider::supportedLocales()
{
    return {AppLocale(QStringLiteral("en")), AppLocale(QStringLiteral("hr"))};
}

bool LocalizationProvider::isSupported(const AppLocale &locale)
{
    const QString language = locale.canonicalLanguageCode();
    return language == QLatin1String("en") || language == QLatin1String("hr");
}

void LocalizationProvider::setLocale(const AppLocale &locale)
{
    if (!supportedLocales().contains(locale))
        return;
    _locale = locale;

    const bool croatian = locale.languageCode() == QLatin1String("hr");
    if (croatian && !_installed) {
        if (_translator.isEmpty() && !_translator.load(AppLocalizationsHr::catalogPath()))
            qWarning() << "LocalizationProvider: cannot load" << AppLocalizationsHr::catalogPath();
        _installed = QCoreApplication::installTranslator(&_translator);
    } else if (!croatian && _installed) {
        QCoreApplication::removeTranslator(&_translator);
        _installed = false;
    }
    notifyListeners();
}
