#pragma once

#include "utils/time_left_result.h"

#include <QDateTime>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

// Reads dates in every form the account's data holds them (integer seconds or milliseconds, as
// numbers or texts; ISO 8601 texts; "yyyy-MM-dd" and four other date-only texts; the store's
// platform::Timestamp; QDateTime) and formats them with the CLDR skeletons of the screen's language (en or
// hr), or of the system's locale when no screen is given. Never throws: unreadable input gives a
// fallback text and a log line. UI thread only (the texts follow the widget's localisation).
class DateFormatter
{
public:
    // Milliseconds since the epoch, or none. An integer whose decimal text has exactly ten
    // characters counts seconds; so does a text of a whole integer by that integer's own text
    // (leading zeros do not count).
    static std::optional<qint64> parseToMilliseconds(const QVariant &value);

    // "Unknown" for no value, "Invalid format" for an unreadable one. The short form ("yMd" and
    // "jm") always shows the time; the medium form ("yMMMd") shows it when includeTime is true.
    static QString formatFromMillis(const QVariant &value, const QWidget *context = nullptr,
                                    bool includeTime = true, bool useMediumFormat = false);
    static QString formatDateOnly(const QVariant &value, const QWidget *context);
    static QString formatDateTime(qint64 milliseconds, const QWidget *context,
                                  bool useMediumFormat = false);

    // Text and colour of the time left until validUntil, counted in whole days (toward zero)
    // from now.
    static TimeLeftResult getFormattedTimeLeft(const QVariant &validUntil, const QWidget *context);

    // The clock that "now" is read from (tests fix it); an empty function restores the system
    // clock.
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

private:
    static std::optional<qint64> parseText(const QString &text);
    static QString formatMillis(qint64 milliseconds, const QString &localeName, bool includeTime,
                                bool useMediumFormat);
};
