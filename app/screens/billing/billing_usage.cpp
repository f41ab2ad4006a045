/*
 * Converts billing data to the usage request's JSON and back. requestBody turns the user-data map
 * and the period into a body, and decode parses the answer into per-meter daily points. The
 * remaining helpers sum units, format money and counts, and derive free passes. jsonOf and
 * wholeNumber hold the local conversion rules and throw AppException on values they cannot
 * express.
 */
#include "screens/billing/billing_usage.h"

#include "models/app_exception.h"
#include "platform/firestore/timestamp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace {

qint64 seconds(const QDateTime &time)
{
    // Integer division drops partial seconds: 1999 ms gives 1.
    return time.toMSecsSinceEpoch() / 1000;
}

QJsonValue jsonOf(const QVariant &value)
{
    // Timestamps, maps and lists are handled before QJsonValue::fromVariant, so timestamps nested
    // anywhere in the user data also become milliseconds.
    if (value.metaType() == QMetaType::fromType<platform::Timestamp>())
        return QJsonValue(value.value<platform::Timestamp>().toMilliseconds());
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return QJsonValue(value.toDateTime().toMSecsSinceEpoch());
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), jsonOf(it.value()));
        return object;
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QJsonArray list;
        for (const QVariant &entry : value.toList())
            list.append(jsonOf(entry));
        return list;
    }
    // Invalid or null entries become JSON null rather than failing.
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    const QJsonValue json = QJsonValue::fromVariant(value);
    // A value that fromVariant cannot convert comes back null or undefined and aborts the whole
    // body.
    if (json.isNull() || json.isUndefined())
        throw AppException(QStringLiteral("User data has no JSON form"));
    return json;
}

// A whole number of a JSON answer; absent or null gives nullopt.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // NaN as the fallback makes non-numbers fail the check below: 3.0 gives 3, while 3.5 or the
    // string "3" throws.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::isnan(number) || std::floor(number) != number)
        throw AppException(QStringLiteral("Usage answer holds a value that is not a whole number"));
    return qint64(number);
}

} // namespace

QJsonObject BillingUsage::requestBody(const QVariantMap &userData, const QStringList &meterIds,
                                      const std::optional<QDateTime> &start,
                                      const std::optional<QDateTime> &end, const QDateTime &now)
{
    // With no start the body sends 0, and with no end it sends the caller's now, both in seconds.
    return QJsonObject{{QStringLiteral("user"), jsonOf(userData)},
                       {QStringLiteral("events"), QJsonArray::fromStringList(meterIds)},
                       {QStringLiteral("start"), start ? seconds(*start) : qint64(0)},
                       {QStringLiteral("end"), seconds(end.value_or(now))},
                       {QStringLiteral("group"), QStringLiteral("day")}};
}

QList<QList<DailyPoint>> BillingUsage::decode(const QByteArray &answer, int meters,
                                              const QDateTime &now)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw AppException(QStringLiteral("Usage answer is not a list"));
    const QJsonArray lists = document.array();
    // Preallocated to `meters` empty lists; answer lists beyond that count are ignored, and meters
    // the answer lacks stay empty.
    QList<QList<DailyPoint>> usage(meters);
    for (int i = 0; i < meters && i < lists.size(); ++i) {
        if (!lists.at(i).isArray())
            throw AppException(QStringLiteral("Usage answer is not a list of lists"));
        for (const QJsonValue &entry : lists.at(i).toArray()) {
            if (!entry.isObject())
                throw AppException(
                    QStringLiteral("Usage answer holds a point that is not an object"));
            const QJsonObject object = entry.toObject();
            const std::optional<qint64> start = wholeNumber(object.value("start_time"));
            const std::optional<qint64> value = wholeNumber(object.value("aggregated_value"));
            // A point without start_time is dated now; one without aggregated_value counts 0.
            usage[i].append({start ? QDateTime::fromSecsSinceEpoch(*start).toLocalTime() : now,
                             value.value_or(0)});
        }
    }
    return usage;
}

qint64 BillingUsage::units(const QList<DailyPoint> &points)
{
    qint64 sum = 0;
    for (const DailyPoint &point : points)
        sum += point.value;
    return sum;
}

QString BillingUsage::money(double amount)
{
    return QStringLiteral("€") + QString::number(amount, 'f', 2);
}

QString BillingUsage::unitsText(qint64 units)
{
    QLocale locale;
    // Resetting the options turns grouping on even where the default locale omits separators:
    // 1234567 gives "1,234,567" in an English locale.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(units);
}

int BillingUsage::freePassesRemaining(const std::optional<QVariantMap> &userData)
{
    qint64 used = 0;
    if (userData) {
        const QVariant count = userData->value(QStringLiteral("passCount"));
        if (count.isValid() && !count.isNull())
            used = qint64(std::trunc(count.toDouble()));
    }
    return int(std::max<qint64>(0, kFreePasses - used));
}
