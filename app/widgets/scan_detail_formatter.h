#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class QWidget;

// The keys of a detail row that the formatter and the scan result dialog both read.
namespace DetailRow {
inline const QString kLabel = QStringLiteral("label");
inline const QString kValue = QStringLiteral("value");
} // namespace DetailRow

// How the scan result dialog shows the validator's detail rows: which rows it leaves out, and
// the labels and values it rewrites (dates, phone numbers, e-mail, birthdays, words). Pure
// functions of the rows; `context` (may be null) gives the language and date formats. Formatting
// never fails: a value that cannot be read is shown as it came. UI thread (the date texts follow
// the widget's localisation).
class ScanDetailFormatter
{
public:
    // The rows to show, in order, each a copy with "label" and "value" rewritten ("fieldKey" and
    // "timestamp" kept). Left out: rows without a label or a non-empty value, and an arrivals row
    // whose maximum is no integer of at least 1 or whose parts are "-".
    static QList<QVariantMap> _getFilteredDetails(const QList<QVariantMap> &details,
                                                  const QWidget *context);

    static bool _isDateField(const QString &label, const QString &value);
    static QString _formatDateValue(const QString &value, const QWidget *context);
    static QString _formatPhoneNumber(const QString &value);
    // A birthday date-only; a day or month out of range is shown as stored, never rolled over.
    static QString _formatBirthdayValue(const QString &value, const QWidget *context);
    // Every space-separated word with its first character upper case, the rest lower case.
    static QString capitalizeWords(const QString &text);

    // "used / max" split at " / " into two integers (0 for a part that is no integer); none
    // without exactly two parts.
    struct Arrivals
    {
        qint64 used = 0;
        qint64 max = 0;
    };
    static std::optional<Arrivals> splitArrivals(const QString &value);
    // Used below the maximum and at least four fifths of it, exactly, for every stored count
    // (no product that could overflow).
    static bool isNearArrivalLimit(const Arrivals &arrivals);
};
