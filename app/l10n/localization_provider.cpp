#include "l10n/localization_provider.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_hr.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

// What setLocale applied to the application. Process-wide, like the installed catalogue and
// QLocale's default it stands for; touched on the UI thread only.
struct AppliedLanguage
{
    std::unique_ptr<AppLocalizations> messages;
    std::unique_ptr<QTranslator> catalog; // installed while the language is Croatian
    bool installed = false;
    QPointer<LocalizationProvider> provider;
};

AppliedLanguage &applied()
{
    static AppliedLanguage language;
    return language;
}

void installCatalog(bool croatian)
{
    AppliedLanguage &language = applied();
    if (croatian && !language.installed) {
        if (!language.catalog) {
            language.catalog = std::make_unique<QTranslator>();
            if (!language.catalog->load(AppLocalizationsHr::catalogPath()))
                qWarning() << "LocalizationProvider: cannot load"
                           << AppLocalizationsHr::catalogPath();
        }
        language.installed = QCoreApplication::installTranslator(language.catalog.get());
    } else if (!croatian && language.installed) {
        QCoreApplication::removeTranslator(language.catalog.get());
        language.installed = false;
    }
}

// Every window that does not set a locale of its own takes QLocale's default again, and hands
// it down to its children (which send themselves QEvent::LocaleChange).
void relocaleWindows()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->testAttribute(Qt::WA_SetLocale))
            window->unsetLocale();
    }
}

} // namespace

LocalizationProvider::LocalizationProvider(QObject *parent)
    : toolkit::ChangeNotifier(parent)
    , _locale(QStringLiteral("en"))
{
}

LocalizationProvider::~LocalizationProvider() = default;

QList<AppLocale> LocalizationProvider::supportedLocales()
{
    return {AppLocale(QStringLiteral("en")), AppLocale(QStringLiteral("hr"))};
}

bool LocalizationProvider::isSupported(const AppLocale &locale)
{
    const QString language = locale.canonicalLanguageCode();
    return language == QLatin1String("en") || language == QLatin1String("hr");
}

LocalizationProvider *LocalizationProvider::active()
{
    return applied().provider;
}

const AppLocalizations *LocalizationProvider::activeMessages()
{
    return applied().messages.get();
}

void LocalizationProvider::setLocale(const AppLocale &locale)
{
    if (!supportedLocales().contains(locale))
        return;
    _locale = locale;

    // The messages object first: the LanguageChange events that installing the catalogue posts
    // are answered with it.
    AppliedLanguage &language = applied();
    language.provider = this;
    language.messages = lookupAppLocalizations(locale);
    QLocale::setDefault(locale.toQLocale());
    installCatalog(locale.languageCode() == QLatin1String("hr"));
    relocaleWindows();
    notifyListeners();
}
