#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One day's bucket of one meter.
struct DailyPoint
{
    QDateTime date; // local date-time of the bucket's start
    qint64 value = 0;

    friend bool operator==(const DailyPoint &, const DailyPoint &) = default;
};

// The billing page's arithmetic and wire format, pure: the usage request's body, the answer
// decoded by position, units, costs, money and the free-pass allowance.
class BillingUsage
{
public:
    BillingUsage() = delete;

    static constexpr int kFreePasses = 50;

    // The usage request's body: {"user", "events", "start", "end", "group": "day"}. start and
    // end are whole seconds since the epoch (0 without a start, now without an end). The user
    // data goes as it is, except that timestamps (QDateTime or the store's Timestamp) become
    // integer milliseconds since the epoch. Throws AppException("User data has no JSON form")
    // for any other value without a JSON form.
    static QJsonObject requestBody(const QVariantMap &userData, const QStringList &meterIds,
                                   const std::optional<QDateTime> &start,
                                   const std::optional<QDateTime> &end, const QDateTime &now);

    // The answer: a list whose element i is meter i's list of {"start_time" (seconds, absent or
    // null: now), "aggregated_value" (units, absent or null: 0)}. Gives exactly `meters` lists,
    // those without an answer empty. Throws AppException when the answer is not a list of lists
    // of objects or a value is not a whole number.
    static QList<QList<DailyPoint>> decode(const QByteArray &answer, int meters,
                                           const QDateTime &now);

    static qint64 units(const QList<DailyPoint> &points);
    static double cost(double unitPrice, qint64 units) { return unitPrice * double(units); }
    // "€" and exactly two decimals with a point: €1.50, €0.00.
    static QString money(double amount);
    // Grouped with the default locale's pattern "#,###"; "0" for none.
    static QString unitsText(qint64 units);

    // 50 minus the user data's "passCount" (truncated; absent, null or no user data count 0),
    // not below 0.
    static int freePassesRemaining(const std::optional<QVariantMap> &userData);
};
