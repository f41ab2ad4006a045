/*
 * Translates field values between QVariant and the store's JSON, where every value is an object
 * with exactly one key naming its kind. encode and decode recurse through lists and maps, leaving
 * map contents to encodeFields and decodeFields, and references switch between short paths and
 * full document names through the documents root. JSON from the service that does not fit raises
 * INTERNAL through malformed; an application value that cannot be sent raises INVALID_ARGUMENT.
 */
#include "backend/value_json.h"

#include "backend/backend_error.h"
#include "backend/field_delete.h"
#include "backend/reference_value.h"
#include "backend/timestamp.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace backend {

namespace {

// Declared noreturn, so decode may end on a call to it without returning a value.
[[noreturn]] void malformed(const QString &what)
{
    throw BackendError(BackendError::Service::Firestore, QStringLiteral("INTERNAL"),
                       QStringLiteral("Malformed value in the service's answer: ") + what);
}

QJsonObject tagged(const char *key, QJsonValue value)
{
    QJsonObject out;
    out.insert(QLatin1String(key), std::move(value));
    return out;
}

QJsonValue doubleJson(double d)
{
    // JSON numbers cannot hold NaN or the infinities, so these are sent as the strings decode
    // reads back.
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return d;
}

} // namespace

ValueJson::ValueJson(QString documentsRoot)
    : _documentsRoot(std::move(documentsRoot))
{
}

QString ValueJson::pathOf(const QString &fullName) const
{
    // Requiring the slash keeps a name whose root merely begins with this one from matching; with
    // root R, "R/users/u1" gives "users/u1".
    if (!fullName.startsWith(_documentsRoot + QLatin1Char('/')))
        malformed(QStringLiteral("document name outside the database: ") + fullName);
    return fullName.mid(_documentsRoot.size() + 1);
}

QString ValueJson::fullName(const QString &path) const
{
    // An empty path names the documents root itself.
    return path.isEmpty() ? _documentsRoot : _documentsRoot + QLatin1Char('/') + path;
}

QJsonObject ValueJson::encode(const QVariant &value) const
{
    const int type = value.userType();
    if (!value.isValid() || type == QMetaType::Nullptr)
        return tagged("nullValue", QStringLiteral("NULL_VALUE"));
    // The registered types are tested before the switch, whose cases name only built-in QMetaType
    // ids.
    if (type == qMetaTypeId<Timestamp>())
        return tagged("timestampValue", value.value<Timestamp>().toRfc3339());
    if (type == qMetaTypeId<ReferenceValue>())
        return tagged("referenceValue", fullName(value.value<ReferenceValue>().path));
    if (type == qMetaTypeId<FieldDelete>())
        throw BackendError(BackendError::Service::Firestore, QStringLiteral("INVALID_ARGUMENT"),
                           QStringLiteral("Field deletion can only be used in update() or in "
                                          "set() with merge."));
    switch (type) {
    case QMetaType::Bool:
        return tagged("booleanValue", value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Integers travel as decimal strings, e.g. 42 becomes {"integerValue": "42"}.
        return tagged("integerValue", QString::number(value.toLongLong()));
    case QMetaType::ULongLong:
        // A value above the qint64 maximum leaves the switch and ends at the unsupported-value
        // error below.
        if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            break;
        return tagged("integerValue", QString::number(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return tagged("doubleValue", doubleJson(value.toDouble()));
    case QMetaType::QString:
        return tagged("stringValue", value.toString());
    case QMetaType::QByteArray:
        return tagged("bytesValue", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return tagged("timestampValue",
                      Timestamp::fromDateTime(value.toDateTime()).toRfc3339());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray values;
        for (const QVariant &item : value.toList())
            values.append(encode(item));
        QJsonObject array;
        // An empty list becomes {"arrayValue": {}}, which decode reads back as an empty list.
        if (!values.isEmpty())
            array.insert(QLatin1String("values"), values);
        return tagged("arrayValue", array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject map;
        const QVariantMap fields = value.toMap();
        // An empty map omits "fields" the same way; decodeFields gives an empty map for it.
        if (!fields.isEmpty())
            map.insert(QLatin1String("fields"), encodeFields(fields));
        return tagged("mapValue", map);
    }
    default:
        break;
    }
    throw BackendError(BackendError::Service::Firestore, QStringLiteral("INVALID_ARGUMENT"),
                       QStringLiteral("Unsupported field value of type ")
                           + QString::fromLatin1(value.typeName()));
}

QJsonObject ValueJson::encodeFields(const QVariantMap &fields) const
{
    QJsonObject out;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out.insert(it.key(), encode(it.value()));
    return out;
}

QVariant ValueJson::decode(const QJsonValue &json) const
{
    if (!json.isObject())
        malformed(QStringLiteral("a value is not an object"));
    const QJsonObject object = json.toObject();
    // Zero keys or more than one leave the kind undecided, so both are rejected.
    if (object.size() != 1)
        malformed(QStringLiteral("a value has %1 kinds").arg(object.size()));
    const QString kind = object.begin().key();
    const QJsonValue v = object.begin().value();
    if (kind == QLatin1String("nullValue"))
        return QVariant::fromValue(nullptr);
    if (kind == QLatin1String("booleanValue") && v.isBool())
        return v.toBool();
    if (kind == QLatin1String("integerValue")) {
        bool ok = false;
        const qint64 n = v.isString() ? v.toString().toLongLong(&ok) : 0;
        // A JSON number is also accepted when it is whole and below 2^53 in magnitude, where a
        // double holds every integer exactly; 3.0 gives 3, while 3.5 or 1e17 fall to the error
        // because ok stays false.
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (d == std::floor(d) && std::abs(d) < 9.007199254740992e15)
                return static_cast<qint64>(d);
        }
        if (!ok)
            malformed(QStringLiteral("integerValue"));
        return n;
    }
    if (kind == QLatin1String("doubleValue")) {
        if (v.isDouble())
            return v.toDouble();
        const QString s = v.toString();
        if (s == QLatin1String("NaN"))
            return std::nan("");
        if (s == QLatin1String("Infinity"))
            return std::numeric_limits<double>::infinity();
        if (s == QLatin1String("-Infinity"))
            return -std::numeric_limits<double>::infinity();
        // Reached when the string is none of the three names, or the value is neither a number nor
        // a string.
        malformed(QStringLiteral("doubleValue"));
    }
    if (kind == QLatin1String("stringValue") && v.isString())
        return v.toString();
    if (kind == QLatin1String("bytesValue") && v.isString())
        return QByteArray::fromBase64(v.toString().toLatin1());
    if (kind == QLatin1String("timestampValue") && v.isString()) {
        bool ok = false;
        Timestamp t = Timestamp::parse(v.toString(), &ok);
        if (!ok)
            malformed(QStringLiteral("timestampValue"));
        return QVariant::fromValue(t);
    }
    if (kind == QLatin1String("referenceValue") && v.isString())
        return QVariant::fromValue(ReferenceValue{pathOf(v.toString())});
    if (kind == QLatin1String("arrayValue") && v.isObject()) {
        QVariantList list;
        const QJsonValue values = v.toObject().value(QLatin1String("values"));
        // A missing "values" is an empty list; a present one that is not an array is malformed.
        if (!values.isUndefined() && !values.isArray())
            malformed(QStringLiteral("arrayValue"));
        const QJsonArray array = values.toArray();
        list.reserve(array.size());
        for (const QJsonValue &item : array)
            list.append(decode(item));
        return list;
    }
    if (kind == QLatin1String("mapValue") && v.isObject())
        return decodeFields(v.toObject().value(QLatin1String("fields")));
    if (kind == QLatin1String("geoPointValue") && v.isObject()) {
        const QJsonObject point = v.toObject();
        return QVariantMap{{QStringLiteral("latitude"), point.value(QLatin1String("latitude")).toDouble()},
                           {QStringLiteral("longitude"), point.value(QLatin1String("longitude")).toDouble()}};
    }
    // Unknown kinds end here, and so do known kinds whose JSON has the wrong type, such as a
    // booleanValue holding a string.
    malformed(kind);
}

QVariantMap ValueJson::decodeFields(const QJsonValue &fields) const
{
    QVariantMap out;
    // A missing and a null "fields" both give an empty map.
    if (fields.isUndefined() || fields.isNull())
        return out;
    if (!fields.isObject())
        malformed(QStringLiteral("fields is not an object"));
    const QJsonObject object = fields.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), decode(it.value()));
    return out;
}

} // namespace backend
