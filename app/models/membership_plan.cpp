/*
 * Converts membership plans to and from stored document maps and works out when a pass sold under
 * a plan runs out. fromFirestore reads through DocumentReader and applies a default for each
 * missing field. toFirestore writes every field back, with enums as value names and times as epoch
 * milliseconds. calculateExpirationDate uses fixed-length arithmetic for day and week plans and
 * CalendarDate's calendar shifting for month, year and employee plans.
 */
#include "models/membership_plan.h"

#include "models/calendar_date.h"
#include "models/document_reader.h"

namespace {

QDateTime localFromMilliseconds(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// 86,400,000 ms, held in 64 bits so that products with a duration are computed in 64 bits.
constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;

} // namespace

MembershipPlan::MembershipPlan(QString id, QString name, QString description, MembershipType type,
                               int duration, DurationUnit durationUnit, std::optional<int> quantity,
                               double price, QDateTime created, std::optional<QDateTime> updated,
                               bool isActive, QString userId)
    : _id(std::move(id))
    , _name(std::move(name))
    , _description(std::move(description))
    , _type(type)
    , _duration(duration)
    , _durationUnit(durationUnit)
    , _quantity(quantity)
    , _price(price)
    , _created(std::move(created))
    , _updated(std::move(updated))
    , _isActive(isActive)
    , _userId(std::move(userId))
{}

MembershipPlan MembershipPlan::fromFirestore(const QVariantMap &data, const QString &documentId)
{
    const DocumentReader doc(data);

    // The enum fields are read raw rather than through optionalText. A value of another type
    // becomes empty text, matches no name and takes the default instead of throwing.
    const QVariant typeValue = doc.value(QStringLiteral("type"));
    const MembershipType type =
        membershipTypeFromName(
            typeValue.metaType().id() == QMetaType::QString ? typeValue.toString() : QString())
            .value_or(MembershipType::timeOnly);
    const QVariant unitValue = doc.value(QStringLiteral("durationUnit"));
    const DurationUnit unit =
        durationUnitFromName(unitValue.metaType().id() == QMetaType::QString ? unitValue.toString()
                                                                             : QString())
            .value_or(DurationUnit::month);

    // A quantity outside the int range throws instead of being cut down.
    const std::optional<int> quantity = doc.optionalInteger32(QStringLiteral("quantity"));
    std::optional<QDateTime> updated;
    if (const auto u = doc.optionalInteger(QStringLiteral("updated")))
        updated = localFromMilliseconds(*u);

    return MembershipPlan(
        documentId, doc.text(QStringLiteral("name")), doc.text(QStringLiteral("description")), type,
        doc.integer32(QStringLiteral("duration"), 1), unit, quantity,
        doc.number(QStringLiteral("price"), 0.0),
        localFromMilliseconds(doc.integer(QStringLiteral("created"), 0)), updated,
        doc.boolean(QStringLiteral("isActive"), true), doc.text(QStringLiteral("userId")));
}

QVariantMap MembershipPlan::toFirestore() const
{
    return {
        {QStringLiteral("name"), _name},
        {QStringLiteral("description"), _description},
        {QStringLiteral("type"), membershipTypeName(_type)},
        {QStringLiteral("duration"), _duration},
        {QStringLiteral("durationUnit"), durationUnitName(_durationUnit)},
        {QStringLiteral("quantity"), _quantity ? QVariant(*_quantity) : QVariant()},
        {QStringLiteral("price"), _price},
        {QStringLiteral("created"), _created.toMSecsSinceEpoch()},
        {QStringLiteral("updated"),
         _updated ? QVariant(_updated->toMSecsSinceEpoch()) : QVariant()},
        {QStringLiteral("isActive"), _isActive},
        {QStringLiteral("userId"), _userId},
    };
}

QDateTime MembershipPlan::calculateExpirationDate(std::optional<QDateTime> start) const
{
    // A given start is moved to local time first, so the date and clock time used below are local
    // ones.
    const QDateTime from = start ? start->toLocalTime() : QDateTime::currentDateTime();
    const QDate date = from.date();

    // Checked before the unit, so an employee plan ignores its duration and unit entirely.
    if (_type == MembershipType::employee)
        return CalendarDate::yearsLater(date, 100);

    switch (_durationUnit) {
    case DurationUnit::day:
        // Example: a 3-day plan adds 259,200,000 ms.
        return from.addMSecs(qint64(_duration) * msPerDay);
    case DurationUnit::week:
        return from.addMSecs(qint64(_duration) * 7 * msPerDay);
    case DurationUnit::month:
        return CalendarDate::monthsLater(date, _duration);
    case DurationUnit::year:
        return CalendarDate::yearsLater(date, _duration);
    }
    // Only reached for a unit value outside the four enumerators, and then the start itself is
    // returned.
    return from;
}
