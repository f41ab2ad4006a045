#pragma once

#include <QCoreApplication>

// The application's one translation function, the one Qt's lupdate reads: Tr::tr("English text")
// gives the text in the run's language (LocalizationProvider installs the Croatian catalogue in
// the application while Croatian is chosen), the English text itself otherwise. Every text lives
// in the single context "Kivora" of app/l10n/kivora_hr.ts.
//
// - Write the whole text as one call, with %1, %2 for what is filled in, so that a translation
//   can order its words: Tr::tr("Total: %1 members").arg(n).
// - A text chosen through a variable is marked where it is written, so that lupdate still finds
//   it: QT_TRANSLATE_NOOP("Kivora", "Light"); the variable is then passed to Tr::tr.
// - Texts shown in English in both languages are plain literals and never pass through Tr::tr.
// - A word that follows a count: AppLocalizations::plural (CLDR one/few/other in Croatian).
//
// The check test_l10n_catalogue fails when lupdate finds a text without a Croatian entry, or an
// entry that no text of the code uses any more.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Kivora)
};
