/*
 * Rewrites validator detail rows for display. _getFilteredDetails drops empty rows and arrivals
 * rows that cannot be used. It then picks one branch per row, in a fixed order: date, phone,
 * e-mail, birthday, or plain. Each branch rewrites the label and, where needed, the value through
 * the helpers. The helpers try several readings in turn and hand back the input unchanged when
 * none fits. The arrivals helpers split "used / max" text and test it against four fifths of the
 * maximum.
 */
#include "widgets/scan_detail_formatter.h"

#include "utils/date_formatter.h"
#include "utils/iso_date_time.h"

#include <QDate>
#include <QRegularExpression>

namespace {

using DetailRow::kLabel;
using DetailRow::kValue;

// Only ASCII 0–9 count; the length bounds are inclusive.
bool allDigits(const QString &text, int min, int max)
{
    if (text.size() < min || text.size() > max)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Ten digits count seconds, more count milliseconds.
qint64 epochMilliseconds(const QString &digits)
{
    // Example: "1000000000" (ten digits) gives 1000000000000 ms, while an 11 to 13 digit value is
    // taken as milliseconds as is.
    const qint64 number = digits.toLongLong();
    return digits.size() == 10 ? number * 1000 : number;
}

std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    // Any text that is not a whole integer after trimming, such as "12a", gives none.
    const qint64 number = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

qint64 localMidnight(const QDate &date)
{
    // Midnight in local time, so a date-only value shows the same calendar day in the local zone.
    return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
}

} // namespace

std::optional<ScanDetailFormatter::Arrivals>
ScanDetailFormatter::splitArrivals(const QString &value)
{
    // The separator includes both spaces: "3/10" is one part and gives none; "a / 10" gives {0,
    // 10}.
    const QStringList parts = value.split(QStringLiteral(" / "));
    if (parts.size() != 2)
        return std::nullopt;
    return Arrivals{integerOf(parts[0]).value_or(0), integerOf(parts[1]).value_or(0)};
}

bool ScanDetailFormatter::isNearArrivalLimit(const Arrivals &arrivals)
{
    // A count at or over the maximum is "reached", not "near".
    if (arrivals.used >= arrivals.max)
        return false;
    // used >= 0.8 x max, in whole numbers: used >= max - floor(max / 5) for max >= 0 (a used
    // count is a whole number, so the bound's fraction rounds up).
    if (arrivals.max < 0)
        return false;
    // Example: max 10 gives a bound of 10 - 2 = 8, so used 8 or 9 is near; max 7 gives 7 - 1 = 6,
    // the whole-number bound of 5.6.
    return arrivals.used >= arrivals.max - arrivals.max / 5;
}

QString ScanDetailFormatter::capitalizeWords(const QString &text)
{
    // Splitting on single spaces keeps empty pieces, so runs of spaces survive the join unchanged.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

bool ScanDetailFormatter::_isDateField(const QString &label, const QString &value)
{
    const QString lower = label.toLower();
    const bool dateLabel =
        lower.contains(QLatin1String("valid")) || lower.contains(QLatin1String("until")) ||
        lower.contains(QLatin1String("from")) || lower.contains(QLatin1String("created")) ||
        lower.contains(QLatin1String("date"));
    // Birthday labels are excluded here, so they reach the birthday branch, which shows a date
    // without a time.
    if (!dateLabel || lower.contains(QLatin1String("birth")) ||
        lower.contains(QLatin1String("bday")) || lower == QLatin1String("dob"))
        return false;
    static const QRegularExpression date(
        QStringLiteral(R"(\d{4}[-/]\d{1,2}[-/]\d{1,2}|\d{1,2}[-/]\d{1,2}[-/]\d{4})"));
    // The value must also look like a date: a numeric date anywhere in it, a "remaining" text, or
    // 10 to 13 digits.
    return date.match(value).hasMatch() ||
           value.contains(QLatin1String("remaining"), Qt::CaseInsensitive) ||
           allDigits(value, 10, 13);
}

QString ScanDetailFormatter::_formatDateValue(const QString &value, const QWidget *context)
{
    if (value.contains(QLatin1String("remaining"), Qt::CaseInsensitive))
        return value;
    if (allDigits(value, 10, 13))
        return DateFormatter::formatDateTime(epochMilliseconds(value), context, true);
    // A 'T' in a value longer than a bare date is read as an ISO date-time; if that parse fails,
    // the value is kept.
    if (value.contains(QLatin1Char('T')) && value.size() > 10) {
        const std::optional<QDateTime> parsed = IsoDateTime::parse(value);
        return parsed ? DateFormatter::formatDateTime(parsed->toMSecsSinceEpoch(), context, true)
                      : value;
    }
    // Whole-text patterns with real day and month values; a single digit is accepted too.
    for (const char *pattern : {"yyyy-M-d", "M/d/yyyy", "d-M-yyyy", "yyyy/M/d", "d/M/yyyy"}) {
        const QDate date = QDate::fromString(value, QString::fromLatin1(pattern));
        if (date.isValid())
            return DateFormatter::formatDateOnly(localMidnight(date), context);
    }
    const std::optional<QDateTime> parsed = IsoDateTime::parse(value);
    if (!parsed)
        return value;
    // A colon means a time is present, so the date and time are shown; otherwise only the date is
    // shown.
    if (value.contains(QLatin1Char(':')))
        return DateFormatter::formatDateTime(parsed->toMSecsSinceEpoch(), context, true);
    return DateFormatter::formatDateOnly(parsed->toMSecsSinceEpoch(), context);
}

QString ScanDetailFormatter::_formatPhoneNumber(const QString &value)
{
    QString digits;
    for (const QChar c : value) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    const qsizetype n = digits.size();
    if (n < 10)
        return value;
    // Example: "+1 555 123 4567" gives the digits "15551234567" (n = 11) and the result "+1 (555)
    // 123-4567". Fewer than ten digits are returned as given.
    const QString local = QStringLiteral("(%1) %2-%3")
                              .arg(digits.mid(n - 10, 3), digits.mid(n - 7, 3), digits.right(4));
    return n == 10 ? local : QLatin1Char('+') + digits.left(n - 10) + QLatin1Char(' ') + local;
}

QString ScanDetailFormatter::_formatBirthdayValue(const QString &value, const QWidget *context)
{
    // Digit-only values are epoch times: ten digits are seconds, any other length from 1 to 18 is
    // milliseconds.
    if (allDigits(value, 1, 18))
        return DateFormatter::formatDateOnly(epochMilliseconds(value), context);
    if (value.contains(QLatin1Char('T'))) {
        const std::optional<QDateTime> parsed = IsoDateTime::parse(value);
        return parsed ? DateFormatter::formatDateOnly(parsed->toMSecsSinceEpoch(), context) : value;
    }
    static const QRegularExpression pattern(
        QStringLiteral(R"((\d{1,4})[-/.](\d{1,2})[-/.](\d{1,4}))"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return value;
    const int first = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int last = match.captured(3).toInt();
    // A first number below 32 is a day, giving day-month-year; otherwise it is a year.
    // "15.03.1990" and "1990-03-15" both become 15 March 1990, while "03/15/1990" has month 15 and
    // is shown as stored.
    const QDate date = first < 32 ? QDate(last, month, first) : QDate(first, month, last);
    // An impossible day or month (31.02., 10.13.) is shown as stored rather than as another date.
    if (!date.isValid())
        return value;
    return DateFormatter::formatDateOnly(localMidnight(date), context);
}

QList<QVariantMap> ScanDetailFormatter::_getFilteredDetails(const QList<QVariantMap> &details,
                                                            const QWidget *context)
{
    QList<QVariantMap> shown;
    for (const QVariantMap &row : details) {
        if (!row.contains(kLabel) || !row.contains(kValue))
            continue;
        const QString label = row.value(kLabel).toString();
        const QString value = row.value(kValue).toString();
        if (value.isEmpty())
            continue;
        // Only an arrivals row that splits into exactly two parts is checked; any other shape is
        // kept and formatted like the rest.
        if (row.value(QStringLiteral("fieldKey")).toString() ==
            QLatin1String("membershipArrivals")) {
            const QStringList parts = value.split(QStringLiteral(" / "));
            if (parts.size() == 2) {
                const std::optional<qint64> max = integerOf(parts[1]);
                if (!max || *max < 1 || parts[0].trimmed() == QLatin1String("-") ||
                    parts[1].trimmed() == QLatin1String("-"))
                    continue;
            }
        }
        QVariantMap copy = row;
        const QString lower = label.toLower();
        const QString trimmedLower = label.trimmed().toLower();
        // The order decides overlaps: a label such as "Valid date" with a date value is formatted
        // as a date, even if the phone or e-mail tests would also match.
        if (_isDateField(label, value)) {
            copy.insert(kValue, _formatDateValue(value, context));
            copy.insert(kLabel, capitalizeWords(label));
        } else if (lower.contains(QLatin1String("phone")) || lower.contains(QLatin1String("tel")) ||
                   lower.contains(QLatin1String("mobile"))) {
            copy.insert(kValue, _formatPhoneNumber(value));
            copy.insert(kLabel, QStringLiteral("Phone Number"));
        } else if (lower.contains(QLatin1String("email")) || lower == QLatin1String("e-mail")) {
            copy.insert(kLabel, QStringLiteral("Email Address"));
        } else if (trimmedLower.contains(QLatin1String("birth")) ||
                   trimmedLower.contains(QLatin1String("bday")) ||
                   trimmedLower == QLatin1String("dob") ||
                   trimmedLower == QLatin1String("date of birth")) {
            copy.insert(kValue, _formatBirthdayValue(value, context));
            copy.insert(kLabel, QStringLiteral("Date of Birth"));
        } else {
            // Rows matching no branch keep their value and only get capitalised words.
            copy.insert(kLabel, capitalizeWords(label));
        }
        shown.append(copy);
    }
    return shown;
}
