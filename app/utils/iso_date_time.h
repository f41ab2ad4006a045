#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Reading of ISO 8601 date and date-time texts as the application's data holds them:
// "2024-01-15", "2024-01-15T10:30", "2024-01-15 10:30:00.123456", "2024-01-15T10:30:00Z",
// "2024-01-15T10:30:00+02:00". "T" (either case) or one space separates date and time; seconds
// and a fraction of up to nine digits (point or comma) are optional. A text without a zone is a
// local time; a text with one is that instant. Fractions below a millisecond are dropped, so the
// milliseconds are the floor of the instant's microseconds. Day, month and clock values must be
// real ones: nothing rolls over into the next day or month.
class IsoDateTime
{
public:
    // The instant, or none with the reason in error (when given).
    static std::optional<QDateTime> parse(const QString &text, QString *error = nullptr);

    // The local date-time in the extended form with milliseconds and no zone:
    // "2024-01-15T10:30:00.000".
    static QString localText(const QDateTime &dateTime);
};
