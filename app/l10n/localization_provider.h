#pragma once

#include "l10n/app_locale.h"
#include "toolkit/change_notifier.h"

#include <QList>
#include <QTranslator>

// The UI language of the run (one instance, made by the root window's state; UI thread only).
// Starts in English. While the language is Croatian its catalogue is installed in the
// application, so Qt sends QEvent::LanguageChange to every widget when the language changes.
class LocalizationProvider : public toolkit::ChangeNotifier
{
    Q_OBJECT
public:
    explicit LocalizationProvider(QObject *parent = nullptr);

    const AppLocale &locale() const { return _locale; }

    // Takes the locale and notifies, also when it is already the active one, if it is exactly
    // one of supportedLocales() ("en" or "hr" with no country or script); ignores anything else
    // silently.
    void setLocale(const AppLocale &locale);

    // English ("en") and Croatian ("hr"), in this order.
    static QList<AppLocale> supportedLocales();

    // Whether the language, after replacing deprecated codes, is "en" or "hr" (country and
    // script do not matter).
    static bool isSupported(const AppLocale &locale);

private:
    AppLocale _locale;
    QTranslator _translator; // installed while the locale is Croatian
    bool _installed = false;
};
