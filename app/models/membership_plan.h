#pragma once

#include "models/duration_unit.h"
#include "models/membership_type.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QVariantMap>

#include <optional>

// A plan that passes are sold under ("membership_plans" documents). Immutable value; two plans
// are the same plan when their ids are equal, whatever their other fields say.
// Times are local date-times; documents hold them as integer milliseconds since the epoch.
class MembershipPlan
{
public:
    MembershipPlan(QString id, QString name, QString description, MembershipType type,
                   int duration, DurationUnit durationUnit, std::optional<int> quantity,
                   double price, QDateTime created, std::optional<QDateTime> updated,
                   bool isActive, QString userId);

    // Reads a plan document. Absent or null keys take their defaults (type timeOnly, duration 1,
    // unit month, price 0, created at the epoch, active); an unknown or differently cased enum
    // text takes the default too. Throws AppException when "name", "description" or "userId" is
    // not a text, "duration", "quantity", "created" or "updated" not an integer, "price" not a
    // number or "isActive" not a boolean.
    static MembershipPlan fromFirestore(const QVariantMap &data, const QString &documentId);

    // All eleven keys, always: enums by value name, times in milliseconds, "quantity" and
    // "updated" null when none.
    QVariantMap toFirestore() const;

    // End of a pass sold under this plan that starts at start (default: now), in local time.
    // Day and week plans add fixed 24-hour periods and keep the start's clock time (across a
    // daylight-saving change the local hour shifts); month and year plans end at the local
    // midnight of the shifted calendar date, normalised (31 January + 1 month is 3 March, or
    // 2 March in a leap year); employee plans end at midnight 100 years after the start date.
    QDateTime calculateExpirationDate(std::optional<QDateTime> start = std::nullopt) const;

    const QString &id() const { return _id; }
    const QString &name() const { return _name; }
    const QString &description() const { return _description; }
    MembershipType type() const { return _type; }
    int duration() const { return _duration; }
    DurationUnit durationUnit() const { return _durationUnit; }
    std::optional<int> quantity() const { return _quantity; }
    double price() const { return _price; }
    const QDateTime &created() const { return _created; }
    const std::optional<QDateTime> &updated() const { return _updated; }
    bool isActive() const { return _isActive; }
    const QString &userId() const { return _userId; }

    friend bool operator==(const MembershipPlan &a, const MembershipPlan &b)
    {
        return a._id == b._id;
    }
    friend size_t qHash(const MembershipPlan &plan, size_t seed = 0) noexcept
    {
        return qHash(plan._id, seed);
    }

private:
    QString _id;
    QString _name;
    QString _description;
    MembershipType _type;
    int _duration;
    DurationUnit _durationUnit;
    std::optional<int> _quantity;
    double _price;
    QDateTime _created;
    std::optional<QDateTime> _updated;
    bool _isActive;
    QString _userId;
};
