/*
 * Turns stored dates into milliseconds since the epoch, and those into locale-formatted texts.
 * parseToMilliseconds dispatches on the QVariant's type and hands texts to parseText.
 * formatFromMillis reads the value through it, then formatMillis shifts the instant to local
 * wall-clock fields and formats them with an ICU format from a per-thread cache.
 * getFormattedTimeLeft reads its value more narrowly and compares it with now(), which reads the
 * replaceable clock kept in clockFunction. The public entry points catch exceptions and turn them
 * into fallback texts or no value.
 */
#include "utils/date_formatter.h"

#include "l10n/app_localizations.h"
#include "models/document_reader.h"
#include "platform/firestore/timestamp.h"
#include "toolkit/theme.h"
#include "utils/iso_date_time.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

// A function-local static built on first use and shared by setClock and now; while it is empty,
// the system clock is used.
std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

const AppLocalizations *localizationsOf(const QWidget *context)
{
    return context ? AppLocalizations::of(context) : nullptr;
}

QString localized(const AppLocalizations *l10n, const char *english)
{
    return l10n ? l10n->text(english) : QString::fromUtf8(english);
}

// The ten-character rule: a number written with exactly ten characters counts seconds.
qint64 secondsOrMilliseconds(qint64 number)
{
    // Counts the characters of the decimal text, sign included: 1700000000 has ten and becomes
    // 1700000000000; -170000000 also has ten and is multiplied; 1700000000000 has thirteen and
    // stays. A ten-character value is at most 9999999999, so the product cannot overflow.
    return QString::number(number).size() == 10 ? number * 1000 : number;
}

// A whole decimal integer with an optional sign and nothing else around it.
std::optional<qint64> wholeInteger(const QString &text)
{
    // Anchored at both ends, so "12.5" and " 12" fail.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern allows any number of digits, so the conversion can still fail beyond 64 bits
    // (twenty nines, say), which also gives none.
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// A date-only text in one pattern, read strictly: three numeric fields split by sep, in the
// given order, forming a real calendar date.
std::optional<QDate> strictDate(const QString &text, QChar sep, int yearAt, int monthAt, int dayAt)
{
    const QStringList parts = text.split(sep);
    if (parts.size() != 3)
        return std::nullopt;
    int fields[3];
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts[i];
        // Empty fields such as in "2024--05" fail, and at most nine digits keep toInt within int
        // range, since 999999999 is below 2^31.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        // Only ASCII digits pass, so a sign or space inside a field rejects the pattern.
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        fields[i] = part.toInt();
    }
    // The indices map positions to meanings: for {'/', 2, 0, 1}, "03/04/2024" gives year 2024,
    // month 3, day 4. QDate rejects impossible dates such as 2023-02-30.
    const QDate date(fields[yearAt], fields[monthAt], fields[dayAt]);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString fromUnicode(const icu::UnicodeString &text)
{
    // ICU's UChar and QChar are both 16-bit UTF-16 units, so the buffer is read as QChars; the
    // QString constructor copies them.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

std::unique_ptr<icu::SimpleDateFormat> buildFormat(const icu::Locale &locale, const char *skeleton)
{
    if (locale.isBogus())
        return nullptr;
    // ICU reports failures through UErrorCode instead of exceptions, so status is checked after
    // every call; the unique_ptrs free whatever was made on each early return.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    const icu::UnicodeString pattern =
        generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

QColor themeColor(toolkit::ColorRole role)
{
    // The Theme singleton is consulted only when a QApplication runs; otherwise the light colours
    // are used.
    const bool dark = qobject_cast<QApplication *>(QCoreApplication::instance()) &&
                      toolkit::Theme::instance().isDark();
    return toolkit::Theme::color(role, dark);
}

// The largest instant a date-time can hold: 100,000,000 days either side of the epoch.
constexpr qint64 maxMilliseconds = 8'640'000'000'000'000;

// Milliseconds that make a date; none outside the range (the smallest 64-bit integer included,
// whose absolute value does not exist).
std::optional<qint64> inDateRange(std::optional<qint64> milliseconds)
{
    // Compares with both bounds directly instead of taking an absolute value, so the smallest
    // 64-bit integer just falls below the range; an empty value passes through as empty.
    if (milliseconds && (*milliseconds < -maxMilliseconds || *milliseconds > maxMilliseconds))
        return std::nullopt;
    return milliseconds;
}

// A store timestamp's instant; none outside the range (its seconds could overflow otherwise).
std::optional<qint64> timestampMilliseconds(const platform::Timestamp &time)
{
    constexpr qint64 maxSeconds = maxMilliseconds / 1000;
    if (time.seconds < -maxSeconds || time.seconds > maxSeconds)
        return std::nullopt;
    return inDateRange(time.toMilliseconds());
}

// The local wall-clock time of an instant as Qt reads it (the one time-zone source of the
// formatter: parsing reads local dates through Qt as well), written as the same fields in UTC,
// so that ICU, formatting in GMT, shows exactly those fields whatever its own default zone.
UDate localWallClock(qint64 milliseconds)
{
    // Throws when Qt has no local date-time for the instant; formatFromMillis catches this and
    // shows its invalid-date text.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds);
    if (!local.isValid())
        throw std::out_of_range("no local time for " + std::to_string(milliseconds));
    // Example: at UTC+1, instant 0 reads locally as 1970-01-01 01:00, rewritten as 01:00 UTC,
    // 3,600,000 ms, which the GMT format shows as 01:00.
    return static_cast<UDate>(
        QDateTime(local.date(), local.time(), QTimeZone::utc()).toMSecsSinceEpoch());
}

// The format of a locale and skeleton, made once per thread (ICU formats are not shared between
// threads): making one reads the locale's pattern data, which costs far more than formatting,
// and a list shows a date on every row. Falls back to the default locale's; throws when that
// has none either.
const icu::SimpleDateFormat *cachedFormat(const QString &localeName, const char *skeleton,
                                          bool useMediumFormat)
{
    // Keyed by locale name and skeleton; useMediumFormat only changes the warning, since the
    // skeletons already differ. Entries are never removed, so returned pointers stay valid for the
    // thread's life.
    thread_local std::map<std::pair<QString, std::string>, std::unique_ptr<icu::SimpleDateFormat>>
        formats;
    auto key = std::make_pair(localeName, std::string(skeleton));
    auto known = formats.find(key);
    if (known != formats.end())
        return known->second.get();
    const icu::Locale locale(localeName.toUtf8().constData());
    std::unique_ptr<icu::SimpleDateFormat> format = buildFormat(locale, skeleton);
    if (!format) {
        qWarning().noquote().nospace()
            << (useMediumFormat ? "DateFormatter: Error creating medium DateFormat for locale "
                                : "DateFormatter: Error creating DateFormat for locale ")
            << localeName << ", falling back to default";
        // The fallback is stored under the requested key, so its warning is logged once per thread
        // and pair, not on every call.
        format = buildFormat(icu::Locale::getDefault(), skeleton);
        if (!format)
            throw std::runtime_error("no date format for the default locale");
    }
    // The format takes ownership of the clone, not of ICU's shared GMT object.
    format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    return formats.emplace(std::move(key), std::move(format)).first->second.get();
}

} // namespace

void DateFormatter::setClock(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

QDateTime DateFormatter::now()
{
    const auto &clock = clockFunction();
    return clock ? clock() : QDateTime::currentDateTime();
}

std::optional<qint64> DateFormatter::parseToMilliseconds(const QVariant &value)
{
    // Turns any std::exception from the readers into none with a log line, keeping the class's
    // no-throw promise.
    try {
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        // Integers take the ten-character rule; no range check is made here, since formatMillis
        // throws on an out-of-range instant.
        if (DocumentReader::isInteger(value))
            return secondsOrMilliseconds(value.toLongLong());
        if (value.typeId() == QMetaType::QString)
            return parseText(value.toString());
        if (value.metaType() == QMetaType::fromType<platform::Timestamp>())
            return timestampMilliseconds(value.value<platform::Timestamp>());
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dateTime = value.toDateTime();
            return dateTime.isValid() ? std::optional<qint64>(dateTime.toMSecsSinceEpoch())
                                      : std::nullopt;
        }
        return std::nullopt;
    } catch (const std::exception &e) {
        qWarning().noquote() << "DateFormatter: Error parsing date input:" << e.what();
        return std::nullopt;
    }
}

std::optional<qint64> DateFormatter::parseText(const QString &text)
{
    // Leading zeros are dropped before the rule: "0001700000000" becomes 1700000000, ten
    // characters, so it counts as seconds.
    if (const auto number = wholeInteger(text))
        return secondsOrMilliseconds(*number);

    // A 'T' commits the text to ISO 8601: if that fails, the result is none with a warning, and
    // the date-only patterns are not tried. A lowercase 't' does not match here and reaches the
    // last attempt below.
    if (text.contains(QLatin1Char('T'))) {
        QString error;
        if (const auto dateTime = IsoDateTime::parse(text, &error))
            return dateTime->toMSecsSinceEpoch();
        qWarning().noquote() << "DateFormatter: Error parsing date input:" << error;
        return std::nullopt;
    }

    // yyyy-MM-dd, MM/dd/yyyy, dd-MM-yyyy, yyyy/MM/dd, dd/MM/yyyy, in this order.
    struct Pattern
    {
        char separator;
        int year, month, day;
    };
    // The order settles ambiguous texts: "03/04/2024" matches MM/dd/yyyy first and is 4 March,
    // while "13/04/2024" fails it (month 13) and falls through to dd/MM/yyyy, giving 13 April.
    static constexpr Pattern patterns[] = {
        {'-', 0, 1, 2}, {'/', 2, 0, 1}, {'-', 2, 1, 0}, {'/', 0, 1, 2}, {'/', 2, 1, 0}};
    for (const Pattern &p : patterns) {
        if (const auto date = strictDate(text, QLatin1Char(p.separator), p.year, p.month, p.day))
            return QDateTime(*date, QTime(0, 0)).toMSecsSinceEpoch();
    }
    // The last try catches ISO texts without 'T', such as "2024-01-05 10:00"; no error text is
    // asked for, so this path logs nothing.
    if (const auto dateTime = IsoDateTime::parse(text))
        return dateTime->toMSecsSinceEpoch();
    return std::nullopt;
}

QString DateFormatter::formatFromMillis(const QVariant &value, const QWidget *context,
                                        bool includeTime, bool useMediumFormat)
{
    const AppLocalizations *l10n = localizationsOf(context);
    // There are three failure texts: "Unknown" for no value, "Invalid format" for an unreadable
    // one, and "Invalid Date" when formatting throws ("Invalid date", untranslated, when no widget
    // is given).
    if (!value.isValid() || value.isNull())
        return localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Unknown"));
    const auto milliseconds = parseToMilliseconds(value);
    if (!milliseconds)
        return localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Invalid format"));
    try {
        const QString localeName = l10n ? l10n->localeName() : QLocale::system().name();
        return formatMillis(*milliseconds, localeName, includeTime, useMediumFormat);
    } catch (const std::exception &e) {
        qWarning().noquote() << "DateFormatter: Error formatting date:" << e.what();
        return context ? localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Invalid Date"))
                       : QStringLiteral("Invalid date");
    }
}

QString DateFormatter::formatMillis(qint64 milliseconds, const QString &localeName,
                                    bool includeTime, bool useMediumFormat)
{
    if (!inDateRange(milliseconds))
        throw std::out_of_range("milliseconds outside the date range: " +
                                std::to_string(milliseconds));
    const UDate wallClock = localWallClock(milliseconds);
    // The short skeleton keeps the time ('jm', in the locale's hour cycle) even when includeTime
    // is false.
    const char *skeleton = useMediumFormat ? (includeTime ? "yMMMdjm" : "yMMMd") : "yMdjm";
    const icu::SimpleDateFormat *format = cachedFormat(localeName, skeleton, useMediumFormat);
    icu::UnicodeString text;
    format->format(wallClock, text);
    return fromUnicode(text);
}

QString DateFormatter::formatDateOnly(const QVariant &value, const QWidget *context)
{
    return formatFromMillis(value, context, false, true);
}

QString DateFormatter::formatDateTime(qint64 milliseconds, const QWidget *context,
                                      bool useMediumFormat)
{
    return formatFromMillis(milliseconds, context, true, useMediumFormat);
}

TimeLeftResult DateFormatter::getFormattedTimeLeft(const QVariant &validUntil,
                                                   const QWidget *context)
{
    const AppLocalizations *l10n = localizationsOf(context);
    if (!validUntil.isValid() || validUntil.isNull())
        return {localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Not set")),
                themeColor(toolkit::ColorRole::SecondaryText)};

    // Reads fewer forms than parseToMilliseconds: texts only as whole integers or ISO 8601, with
    // no date-only patterns and no QDateTime. Any other type leaves until empty and shows "Invalid
    // Date".
    std::optional<qint64> until;
    try {
        if (DocumentReader::isInteger(validUntil)) {
            until = secondsOrMilliseconds(validUntil.toLongLong());
        } else if (validUntil.typeId() == QMetaType::QString) {
            const QString text = validUntil.toString();
            if (const auto number = wholeInteger(text)) {
                until = secondsOrMilliseconds(*number);
            } else {
                QString error;
                if (const auto dateTime = IsoDateTime::parse(text, &error))
                    until = dateTime->toMSecsSinceEpoch();
                else
                    qWarning().noquote().nospace()
                        << "DateFormatter: Error parsing date string '" << text << "': " << error;
            }
        } else if (validUntil.metaType() == QMetaType::fromType<platform::Timestamp>()) {
            until = timestampMilliseconds(validUntil.value<platform::Timestamp>());
        }
        // A value outside the date range reads as no local date-time.
        until = inDateRange(until);
    } catch (const std::exception &e) {
        qWarning().noquote() << "DateFormatter: Error processing validUntil value:" << e.what();
        until.reset();
    }
    if (!until)
        return {localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Invalid Date")),
                themeColor(toolkit::ColorRole::Critical)};

    static const QColor red(0xFFE74C3C);
    static const QColor orange(0xFFF39C12);
    // After inDateRange, until lies within ±8.64e18, so subtracting the current milliseconds
    // cannot overflow.
    const qint64 difference = *until - now().toMSecsSinceEpoch();
    // Integer division truncates toward zero: 36 hours ahead is 1 day, 5 hours ago is 0 days, 36
    // hours ago is -1 day.
    const qint64 days = difference / 86'400'000;
    const auto dayWord = [&](qint64 n) {
        // The count is clamped to fit an int for the plural choice; the shown number stays the
        // full day count, which can reach about 10^11.
        const int count = static_cast<int>(qMin<qint64>(n, 1'000'000'000));
        return l10n ? l10n->plural("day", "days", count)
                    : QString::fromUtf8(count == 1 ? QT_TRANSLATE_NOOP("Kivora", "day")
                                                   : QT_TRANSLATE_NOOP("Kivora", "days"));
    };
    // Any past instant, even 1 ms ago, takes this branch: under a day gone reads "Expired today",
    // 36 hours gone "Expired yesterday", 3 days gone "Expired 3 days ago".
    if (difference < 0) {
        const qint64 n = -days;
        if (n == 0)
            return {localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Expired today")), red};
        if (n == 1)
            return {localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Expired yesterday")), red};
        return {localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Expired %1 %2 ago"))
                    .arg(n)
                    .arg(dayWord(n)),
                red};
    }
    if (days == 0)
        return {localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Expires today")), red};
    if (days == 1)
        return {localized(l10n, QT_TRANSLATE_NOOP("Kivora", "Expires tomorrow")), orange};
    const QString text =
        localized(l10n, QT_TRANSLATE_NOOP("Kivora", "%1 %2 left")).arg(days).arg(dayWord(days));
    // Two to six days ahead are orange; seven or more take the theme's secondary text colour.
    return {text, days < 7 ? orange : themeColor(toolkit::ColorRole::SecondaryText)};
}
