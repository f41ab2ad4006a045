#pragma once

// How texts are localised in this application
// --------------------------------------------
// Code is written with the English text. Croatian comes from one Qt catalogue, kivora_hr.ts,
// under the single context "Kivora" (AppLocalizations::context), compiled and embedded at
// ":/i18n/kivora_hr.qm". LocalizationProvider is the one holder of the run's language.
//
// - A widget takes its texts from Tr::tr("English text") (l10n/tr.h), the one function lupdate
//   reads, sets them in a retranslate() method and calls that again from changeEvent() on
//   QEvent::LanguageChange, which Qt sends to every widget when the language changes.
// - One text with %1, %2 rather than pieces glued together: "Total: %1 members".
// - Texts that are English in both languages are not passed through the catalogue.
// - Words that follow a count use plural(): plural("day", "days", n) gives "day"/"days" in
//   English and "dan"/"dana" in Croatian by the CLDR plural rules; likewise "visit"/"visits".
// - The two messages with a parameter are methods: errorValidatingPass, failedToRenewPass.

#include "l10n/app_locale.h"

#include <QString>

#include <memory>

class QWidget;

// The messages of one UI language. Created by lookupAppLocalizations; owned by whoever asked
// (LocalizationProvider holds the active one).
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

    // The messages object of the run's language (LocalizationProvider::activeMessages), the
    // same for every widget: inside the root window, in a top-level dialog or pop-up, or not
    // placed anywhere yet. Null only before a language was applied; the widget may be null.
    // Not owned.
    static const AppLocalizations *of(const QWidget *widget);

    // The text in the run's language (English before a language was applied).
    static QString tr(const char *english);
    // tr() for a text shown in `context`; English when there is no context (the Parts' rule for
    // helpers called without a screen).
    static QString textIn(const QWidget *context, const char *english);
    // tr(); the widget may be null.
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
