#pragma once

#include "l10n/app_locale.h"
#include "toolkit/change_notifier.h"

#include <QList>

class AppLocalizations;

// The UI language of the run: the one language holder that every widget reaches, wherever it
// sits (inside the root window, in a top-level dialog, in a pop-up, or in a page that the router
// has not placed yet). One instance, made by the root window's state; UI thread only.
//
// Starts in English without applying anything. setLocale applies the language to the whole
// application at once, before it notifies:
// - the messages object that AppLocalizations::of gives to every widget;
// - the Croatian catalogue installed in the application while the language is Croatian, so that
//   QCoreApplication::translate (and Tr::tr) gives Croatian and Qt sends QEvent::LanguageChange
//   to every widget when the language changes;
// - QLocale's default and the locale of every window that does not set its own, so that Qt's
//   own controls (calendars, date pickers) and locale-aware formatting follow the language.
// The applied language outlives the provider: destroying it changes no text.
class LocalizationProvider : public toolkit::ChangeNotifier
{
    Q_OBJECT
public:
    explicit LocalizationProvider(QObject *parent = nullptr);
    ~LocalizationProvider() override;

    const AppLocale &locale() const { return _locale; }

    // Takes the locale, applies it and notifies, also when it is already the active one, if it
    // is exactly one of supportedLocales() ("en" or "hr" with no country or script); ignores
    // anything else silently.
    void setLocale(const AppLocale &locale);

    // English ("en") and Croatian ("hr"), in this order.
    static QList<AppLocale> supportedLocales();

    // Whether the language, after replacing deprecated codes, is "en" or "hr" (country and
    // script do not matter).
    static bool isSupported(const AppLocale &locale);

    // The provider whose language was applied last and still exists (the root's in a run), or
    // null before any language was applied. Not owned.
    static LocalizationProvider *active();

    // The messages object of the applied language, or null before any language was applied
    // (a start that failed before the root ran, a test without a language). Not owned; lives
    // until the next language is applied.
    static const AppLocalizations *activeMessages();

private:
    AppLocale _locale;
};
