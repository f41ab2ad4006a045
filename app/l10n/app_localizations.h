#pragma once

// How texts are localised in this application
// --------------------------------------------
// Code is written with the English text. Croatian comes from one Qt catalogue, kivora_hr.ts,
// under the single context "Kivora" (AppLocalizations::context), compiled and embedded at
// ":/i18n/kivora_hr.qm".
//
// - A widget that shows a text takes it from AppLocalizations::of(this)->text("English text"),
//   or from AppLocalizations::tr("English text") (the catalogue that LocalizationProvider has
//   installed), sets it in a retranslate() method and calls that again from changeEvent() on
//   QEvent::LanguageChange, which Qt sends to every widget when the language changes.
// - Where a screen names a fallback for "no messages object" (AppLocalizations::of gives
//   nullptr), that fallback is the English text.
// - Texts that are English in both languages are not passed through the catalogue.
// - Texts built from pieces (a prefix, a value, a suffix) are looked up piece by piece when the
//   pieces translate one to one ("Total: " + n + " members"). Where the Croatian word order
//   differs, or one English piece has two Croatian renderings, the catalogue holds the whole
//   text with %1, %2 in English order, e.g. "Expired %1 %2 ago", "%1 devices found",
//   "Load more members (%1 of %2)", "Are you sure you want to delete '%1'? This action cannot
//   be undone."; fill them with QString::arg.
// - Words that follow a count use plural(): plural("day", "days", n) gives "day"/"days" in
//   English and "dan"/"dana" in Croatian by the CLDR plural rules; likewise "visit"/"visits".
// - The two messages with a parameter are methods: errorValidatingPass, failedToRenewPass.

#include "l10n/app_locale.h"

#include <QString>

#include <memory>

class QWidget;

// The messages of one UI language. Created by lookupAppLocalizations; owned by whoever asked
// (the localisation scope of the root window holds the active one).
class AppLocalizations
{
public:
    static constexpr const char *context = "Kivora";

    virtual ~AppLocalizations() = default;

    // "en" or "hr".
    const QString &localeName() const { return _localeName; }

    // The text of this language for an English catalogue text (the English text itself when
    // the catalogue has no entry).
    virtual QString text(const char *english) const = 0;

    // The word for a count n: English one/other, Croatian one/few/other (CLDR).
    virtual QString plural(const char *one, const char *other, int n) const = 0;

    // "Error validating pass: " followed by error, unchanged.
    QString errorValidatingPass(const QString &error) const;
    // "Failed to renew pass: " followed by error, unchanged.
    QString failedToRenewPass(const QString &error) const;

    // The messages object of the nearest localisation scope at or above widget, or nullptr
    // when there is none (the widget is not inside the application's root window). Not owned.
    static const AppLocalizations *of(const QWidget *widget);

    // The text in the language whose catalogue is installed (English when none is).
    static QString tr(const char *english);
    // The text in the language of the scope at or above context; English when context is null
    // or inside no scope.
    static QString textIn(const QWidget *context, const char *english);

    // The text of the messages object at widget (of()), or tr() when there is none (a widget
    // outside the root window, or null).
    static QString textAt(const QWidget *widget, const char *english);

protected:
    explicit AppLocalizations(QString localeName);

private:
    QString _localeName;
};

// "en" gives AppLocalizationsEn, "hr" AppLocalizationsHr, by the language code after replacing
// deprecated codes; country and script are ignored. Any other language throws AppException
// naming the locale.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale &locale);
