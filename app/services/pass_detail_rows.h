#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

class QWidget;

// The rules that judge a found pass and the lines of the result dialog, over data already read:
// the validity block (employee or unlimited, frozen, expired), the arrivals rule and the field
// lines. Pure: no store, no clock of its own ("today" is given), no side effects but log lines.
// Throws AppException for pass data of the wrong type (an expiry that is no text, a
// "customFields" that is no map); the validator turns that into its failure result.
// UI thread only (texts and dates follow the context's language; null context: English and the
// system's locale).
class PassDetailRows
{
public:
    struct Outcome
    {
        bool isValid = false;
        QList<QVariantMap> details;
        // This scan counts a used arrival (the arrivals rule applied and the verdict was valid).
        bool shouldIncrementArrivals = false;
    };

    // pass: the `passes` document's data; layout: the template's parsed "pass" object (empty
    // when unknown); storedValid: the pass's stored "isValid", the starting verdict.
    static Outcome build(const QVariantMap &pass, const QJsonObject &layout, bool storedValid,
                         const QDate &today, const QWidget *context);

    // The field definitions of a layout: only when "rows" is a non-empty list, its inner lists'
    // entries in order, then "header" when present, then the entries of "linkRows".
    static QList<QJsonObject> fieldDefinitions(const QJsonObject &layout);

    // The text with its first character upper-cased; empty text unchanged.
    static QString capitalizeFirstLetter(const QString &text);

    // The calendar day an expiry or "validFrom" value names, read as a freeze date
    // (PassFreezingService::readFreezeDate). Throws AppException for a value that names none.
    static QDate calendarDayOf(const QVariant &value);
    // The expiry rule of a dated pass: it is expired once its last day, expiryDay, lies before
    // today; it stays valid through that day.
    static bool isExpiredOn(const QDate &expiryDay, const QDate &today);

    // The local midnight of a date, in milliseconds since the epoch.
    static qint64 localMidnight(const QDate &date);

    // An arrivals count as the rule reads it: a whole number, 0 when unreadable.
    static qint64 countOf(const QString &text);
};
