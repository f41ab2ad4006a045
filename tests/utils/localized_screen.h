#pragma once

#include "l10n/localization_provider.h"

#include <QString>
#include <QWidget>

// A widget of a run in the given language ("en" or "hr", applied as the root applies it), as a
// screen's context for the date formatter.
struct LocalizedScreen
{
    explicit LocalizedScreen(const char *language)
    {
        provider.setLocale(AppLocale(QString::fromLatin1(language)));
        child = new QWidget(&root);
    }
    LocalizationProvider provider;
    QWidget root;
    QWidget *child;
};

// CLDR separates with narrow and plain no-break spaces; compare them as spaces.
inline QString plainSpaces(QString text)
{
    return text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
}
